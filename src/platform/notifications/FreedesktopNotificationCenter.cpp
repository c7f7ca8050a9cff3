/*
 * Posts notifications with asynchronous D-Bus calls. `add` goes through `withCapabilities`, which
 * finds out whether the server renders markup, and then `notify` sends the request. The id in the
 * server's reply becomes the key in `posted_`, and later signals use that id to get back to the
 * request's own identifier and user info. An entry stays until the server signals that the
 * notification closed.
 */
#include "platform/notifications/FreedesktopNotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace rezuror::platform {

namespace {

const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage methodCall(const QString& method)
{
    return QDBusMessage::createMethodCall(FreedesktopNotificationCenter::serviceName,
                                          FreedesktopNotificationCenter::objectPath, interfaceName,
                                          method);
}

} // namespace

// Both signals are connected here, before anything can be posted. The SLOT signatures have to
// match the D-Bus argument types: an id and a string for an action, two unsigned integers for a
// close.
FreedesktopNotificationCenter::FreedesktopNotificationCenter(QDBusConnection connection,
                                                             QString applicationName,
                                                             QObject* parent)
    : NotificationCenter(parent), connection_(std::move(connection)),
      applicationName_(std::move(applicationName))
{
    // Naming the service makes QtDBus match the signals' sender against its current owner.
    connection_.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"),
                        this, SLOT(onActionInvoked(uint, QString)));
    connection_.connect(serviceName, objectPath, interfaceName,
                        QStringLiteral("NotificationClosed"), this,
                        SLOT(onNotificationClosed(uint, uint)));
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter() = default;

void FreedesktopNotificationCenter::setNotificationCategories(
    const QList<NotificationCategory>& categories)
{
    // The new list replaces the old one entirely. If two categories share an identifier, the later
    // one wins.
    categories_.clear();
    for (const NotificationCategory& category : categories) {
        categories_.insert(category.identifier, category);
    }
}

// Runs `then` at once when the answer is already known, otherwise queues it until the reply
// arrives. Continuations run in the order they were queued, so requests made while waiting are
// posted in the order of their `add` calls.
void FreedesktopNotificationCenter::withCapabilities(std::function<void()> then)
{
    if (serverRendersMarkup_.has_value()) {
        then();
        return;
    }
    waitingForCapabilities_.append(std::move(then));
    // A longer queue means an earlier caller has already sent the query, and its reply will run
    // this continuation too. Three quick `add` calls therefore cause one GetCapabilities call.
    if (waitingForCapabilities_.size() > 1) {
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(
        connection_.asyncCall(methodCall(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                QDBusPendingReply<QStringList> reply = *call;
                // Without an answer, assume markup: escaping is harmless where it is not needed
                // only when the server renders markup, so a server that does not answer is asked
                // again.
                if (reply.isError()) {
                    // `serverRendersMarkup_` stays empty here, so the next `add` sends a new
                    // query. The queue is emptied before the continuations run, so one that calls
                    // back in starts a fresh queue instead of changing the list being walked.
                    const auto waiting = std::exchange(waitingForCapabilities_, {});
                    for (const auto& continuation : waiting) {
                        continuation();
                    }
                    return;
                }
                // Set before the queue is run, because `notify` reads it to decide on escaping.
                serverRendersMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
                const auto waiting = std::exchange(waitingForCapabilities_, {});
                for (const auto& continuation : waiting) {
                    continuation();
                }
            });
}

void FreedesktopNotificationCenter::add(const NotificationRequest& request)
{
    // The request is captured by value because the caller's reference may be gone when the reply
    // comes.
    withCapabilities([this, request] { notify(request); });
}

void FreedesktopNotificationCenter::notify(const NotificationRequest& request)
{
    const NotificationContent& content = request.content;
    QStringList actions;
    // The list alternates key and label, so entries must be added in pairs. With one button
    // "reply" titled "Reply" it reads: "default", "", "reply", "Reply".
    actions << NotificationActionIdentifiers::defaultAction << QString();
    const auto category = categories_.constFind(content.categoryIdentifier);
    if (category != categories_.constEnd()) {
        for (const NotificationAction& action : category->actions) {
            actions << action.identifier << action.title;
        }
    }
    QVariantMap hints;
    if (!content.categoryIdentifier.isEmpty()) {
        hints.insert(QStringLiteral("x-rezuror-category"), content.categoryIdentifier);
    }
    if (content.playsDefaultSound) {
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    } else {
        hints.insert(QStringLiteral("suppress-sound"), true);
    }
    // Our texts are plain; a server that renders markup would read "<" and "&" as tags.
    const QString body =
        serverRendersMarkup_.value_or(true) ? content.body.toHtmlEscaped() : content.body;

    QDBusMessage message = methodCall(QStringLiteral("Notify"));
    // The order and the exact types are fixed by the Notify signature, hence the explicit `uint`
    // and `int`. The 0 replaces no existing notification, the empty string names no icon, and -1
    // leaves the display time to the server.
    message << applicationName_ << uint(0) << QString() << content.title << body << actions << hints
            << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                QDBusPendingReply<uint> reply = *call;
                if (reply.isError()) {
                    emit deliveryFailed(request.identifier, reply.error().message());
                    return;
                }
                // The server's id is known only from this reply, so the entry is made here, before
                // `delivered` is emitted. A failed call returns above and leaves nothing in
                // `posted_`.
                posted_.insert(reply.value(),
                               Posted{request.identifier, request.content.categoryIdentifier,
                                      request.content.userInfo});
                emit delivered(request.identifier);
            });
}

// Only asks the server to close each match. The entries stay in `posted_` until the
// NotificationClosed signal arrives, and that handler is what emits `closed`; erasing here would
// make it ignore the signal.
void FreedesktopNotificationCenter::removeDeliveredNotifications(
    const QStringList& requestIdentifiers)
{
    for (auto it = posted_.cbegin(); it != posted_.cend(); ++it) {
        if (requestIdentifiers.contains(it->requestIdentifier)) {
            QDBusMessage message = methodCall(QStringLiteral("CloseNotification"));
            message << it.key();
            connection_.asyncCall(message);
        }
    }
}

void FreedesktopNotificationCenter::onActionInvoked(uint notificationId, const QString& actionKey)
{
    const auto found = posted_.constFind(notificationId);
    if (found == posted_.constEnd()) {
        return;
    }
    // A key is passed on only if it is the default action or a button of the notification's
    // category, as the categories stand now. Other keys are dropped silently.
    bool known = actionKey == NotificationActionIdentifiers::defaultAction;
    const auto category = categories_.constFind(found->categoryIdentifier);
    if (!known && category != categories_.constEnd()) {
        for (const NotificationAction& action : category->actions) {
            known = known || action.identifier == actionKey;
        }
    }
    if (known) {
        emit actionInvoked(found->requestIdentifier, actionKey, found->userInfo);
    }
}

void FreedesktopNotificationCenter::onNotificationClosed(uint notificationId, uint /*reason*/)
{
    const auto found = posted_.constFind(notificationId);
    if (found == posted_.constEnd()) {
        return;
    }
    // Copied first, because erasing the entry destroys the string that `found` points to.
    const QString requestIdentifier = found->requestIdentifier;
    posted_.erase(found);
    emit closed(requestIdentifier);
}

} // namespace rezuror::platform
