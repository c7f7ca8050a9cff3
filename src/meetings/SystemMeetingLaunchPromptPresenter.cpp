/*
 * Posts desktop notifications about meeting apps and turns their button presses into calls of the
 * owner's callbacks. Each notification gets its own identifier, which keys two records: the
 * prompts that can still be answered, and the requests whose delivery is not yet settled. Signals
 * from the notification center clear these records, raise an alert on a failed delivery, or lead
 * to a callback on a later turn of the event loop. The permission check asks the notification
 * service over D-Bus and ends in either an alert or a test notification.
 */
#include "meetings/SystemMeetingLaunchPromptPresenter.h"

#include "platform/foundation/Uuid.h"
#include "platform/notifications/NotificationCenter.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace rezuror {

namespace ID = MeetingLaunchPromptIdentifiers;

namespace {

const QString couldNotSendTitle = QStringLiteral("Couldn't Send Test Notification");
const QString unavailableTitle = QStringLiteral("Notifications Unavailable");
// Here no notification service on the session bus is what keeps the request from being made.
const QString unavailableMessage =
    QStringLiteral("rezuror can request notification permission only while a notification service runs on "
                   "the session bus. Start your desktop's notification service and try again.");

platform::NotificationContent meetingContent(const DetectedMeetingApp& app, const QString& title,
                                             const QString& body, const QString& category)
{
    platform::NotificationContent content;
    content.title = title;
    content.body = body;
    content.categoryIdentifier = category;
    content.playsDefaultSound = true;
    // The launch time is stored as seconds since the epoch with the milliseconds as a fraction, so
    // 1500 ms becomes 1.5.
    content.userInfo = {
        {QStringLiteral("bundleIdentifier"), app.applicationIdentifier},
        {QStringLiteral("displayName"), app.displayName},
        {QStringLiteral("launchedAt"), static_cast<double>(app.launchedAt.toMSecsSinceEpoch()) / 1000.0},
    };
    return content;
}

} // namespace

MeetingLaunchPromptPresenting::~MeetingLaunchPromptPresenting() = default;

SystemMeetingLaunchPromptPresenter::SystemMeetingLaunchPromptPresenter(platform::NotificationCenter* notificationCenter,
                                                                       QDBusConnection connection,
                                                                       std::chrono::milliseconds timeout,
                                                                       AlertPresenter alertPresenter, QObject* parent)
    : QObject(parent), notificationCenter_(notificationCenter), connection_(std::move(connection)), timeout_(timeout),
      alertPresenter_(std::move(alertPresenter))
{
    // Without a notification center no signal is connected, presenting does nothing, and the
    // permission status is reported as unavailable.
    if (!notificationCenter_)
        return;
    // Registered before any prompt is posted, because a notification's content names its category
    // by identifier only.
    notificationCenter_->registerNotificationCategories(promptCategories());
    connect(notificationCenter_, &platform::NotificationCenter::actionInvoked, this,
            [this](const QString& request, const QString& action, const QVariantMap&) { handleAnswer(request, action); });
    // A closed notification can no longer be answered, so both records let go of it.
    connect(notificationCenter_, &platform::NotificationCenter::closed, this, [this](const QString& request) {
        postedPrompts_.remove(request);
        pendingRequests_.remove(request);
    });
    // Delivery settles only the pending request. The posted prompt stays, since its answer comes
    // later.
    connect(notificationCenter_, &platform::NotificationCenter::delivered, this,
            [this](const QString& request) { pendingRequests_.remove(request); });
    connect(notificationCenter_, &platform::NotificationCenter::deliveryFailed, this,
            [this](const QString& request, const QString& reason) {
                postedPrompts_.remove(request);
                // The alert depends on the identifier still being pending, so a failure reported
                // again for the same request, or after its delivery, shows nothing.
                if (pendingRequests_.remove(request))
                    presentAlert(couldNotSendTitle, reason);
            });
}

QList<platform::NotificationCategory> SystemMeetingLaunchPromptPresenter::promptCategories()
{
    // handleAnswer compares against these same identifiers, so a button added here has no effect
    // until it gets a branch there.
    return {
        {ID::askEveryTimeCategory,
         {{ID::recordAction, QStringLiteral("Record")}, {ID::dismissAction, QStringLiteral("Dismiss")}}},
        {ID::sessionEndedCategory,
         {{ID::summarizeAction, QStringLiteral("Stop Recording")},
          {ID::keepRecordingAction, QStringLiteral("Keep Recording")},
          {ID::discardAction, QStringLiteral("Discard")}}},
    };
}

platform::NotificationContent SystemMeetingLaunchPromptPresenter::makeStartRecordingPromptContent(const DetectedMeetingApp& app)
{
    return meetingContent(app, app.displayName + QStringLiteral(" detected"), QStringLiteral("Start recording?"),
                          ID::askEveryTimeCategory);
}

platform::NotificationContent SystemMeetingLaunchPromptPresenter::makeNotifyOnlyContent(const DetectedMeetingApp& app)
{
    return meetingContent(app, app.displayName + QStringLiteral(" is running"), QString(), QString());
}

platform::NotificationContent SystemMeetingLaunchPromptPresenter::makeStopAndSummarizePromptContent(const DetectedMeetingApp& app)
{
    return meetingContent(app, app.displayName + QStringLiteral(" ended"), QStringLiteral("Stop recording?"),
                          ID::sessionEndedCategory);
}

platform::NotificationContent SystemMeetingLaunchPromptPresenter::makeAutoRecordingStartedContent(const DetectedMeetingApp& app)
{
    return meetingContent(app, QStringLiteral("Recording started for ") + app.displayName,
                          QStringLiteral("Session recording is active."), QString());
}

// Carries no userInfo, as no meeting app is involved.
platform::NotificationContent SystemMeetingLaunchPromptPresenter::makeNotificationPermissionTestContent()
{
    platform::NotificationContent content;
    content.title = QStringLiteral("rezuror notifications");
    content.body = QStringLiteral("Notifications are enabled. rezuror can now prompt when a meeting starts.");
    content.playsDefaultSound = true;
    return content;
}

void SystemMeetingLaunchPromptPresenter::presentStartRecordingPrompt(const DetectedMeetingApp& app)
{
    presentPromptNotification(makeStartRecordingPromptContent(app), app);
}

void SystemMeetingLaunchPromptPresenter::presentNotifyOnlyNotification(const DetectedMeetingApp& app)
{
    // No app is passed, so nothing is recorded in postedPrompts_ and handleAnswer ignores any
    // action on this notification.
    presentPromptNotification(makeNotifyOnlyContent(app), std::nullopt);
}

void SystemMeetingLaunchPromptPresenter::presentStopAndSummarizePrompt(const DetectedMeetingApp& app)
{
    presentPromptNotification(makeStopAndSummarizePromptContent(app), app);
}

void SystemMeetingLaunchPromptPresenter::presentAutoRecordingStartedNotification(const DetectedMeetingApp& app)
{
    presentPromptNotification(makeAutoRecordingStartedContent(app), std::nullopt);
}

// Shared by all notifications, including the permission test. An app is given only when the
// buttons must lead back to a callback; it is kept with the category so that handleAnswer can tell
// which callback is meant and what to pass to it.
void SystemMeetingLaunchPromptPresenter::presentPromptNotification(const platform::NotificationContent& content,
                                                                   const std::optional<DetectedMeetingApp>& app)
{
    if (!notificationCenter_)
        return;
    // A new identifier for each post keeps two prompts for the same app apart.
    const QString identifier = platform::newUpperUuidString();
    if (app)
        postedPrompts_.insert(identifier, Posted{content.categoryIdentifier, *app});
    // Both records are filled before add() is called, so a signal raised while it runs already
    // finds them.
    pendingRequests_.insert(identifier);
    notificationCenter_->add(platform::NotificationRequest{identifier, content});
}

// Looks up the prompt, picks a callback from its category and the action together, then removes
// the prompt and queues the call. An action that does not belong to the prompt's category selects
// nothing and leaves the prompt recorded.
void SystemMeetingLaunchPromptPresenter::handleAnswer(const QString& requestIdentifier, const QString& actionIdentifier)
{
    // Not found for plain notices, for prompts already answered and for those already closed.
    const auto found = postedPrompts_.constFind(requestIdentifier);
    if (found == postedPrompts_.constEnd())
        return;
    // Copied, because removing the entry below would leave a reference into the container dangling
    // while the app is still needed.
    const Posted posted = *found;
    // Yields the address of the callback member, not a copy, so the queued call uses whatever
    // callback is set when it runs.
    const auto answer = [&]() -> std::function<void(const DetectedMeetingApp&)>* {
        if (posted.categoryIdentifier == ID::askEveryTimeCategory && actionIdentifier == ID::recordAction)
            return &onRecordRequested;
        if (posted.categoryIdentifier == ID::sessionEndedCategory) {
            if (actionIdentifier == ID::summarizeAction)
                return &onSummarizeRequested;
            if (actionIdentifier == ID::keepRecordingAction)
                return &onKeepRecordingRequested;
            if (actionIdentifier == ID::discardAction)
                return &onDiscardRequested;
        }
        return nullptr;
    }();
    // A prompt is answered once; a click on its body or "Dismiss" answers nothing. The prompt
    // is taken at once, as the service may close it right after the answer; the answer's work
    // runs on a later turn, never inside the notification center's signal.
    if (!answer)
        return;
    postedPrompts_.remove(requestIdentifier);
    QPointer<SystemMeetingLaunchPromptPresenter> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, answer, app = posted.app] {
            // The presenter is tested first because the callback pointer points into it and is
            // valid only while it lives. The second test skips a callback that was not set, as
            // calling an empty std::function throws.
            if (self && *answer)
                (*answer)(app);
        },
        Qt::QueuedConnection);
}

// Without an alert presenter the message is dropped silently.
void SystemMeetingLaunchPromptPresenter::presentAlert(const QString& title, const QString& message)
{
    if (alertPresenter_)
        alertPresenter_(title, message);
}

// Reports through the completion whether a notification service can be reached. With no center or
// no bus connection the answer is queued, so the completion does not run inside this call;
// otherwise it follows the D-Bus reply or the timeout.
void SystemMeetingLaunchPromptPresenter::currentPromptAuthorizationStatus(
    std::function<void(MeetingNotificationPermissionStatus)> completion)
{
    if (!notificationCenter_ || !connection_.isConnected()) {
        QMetaObject::invokeMethod(
            this,
            [completion = std::move(completion)] {
                completion(MeetingNotificationPermissionStatus::unavailable);
            },
            Qt::QueuedConnection);
        return;
    }
    // Asking the service what it can do also starts it when the bus can activate it.
    const QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
    // The presenter is the watcher's parent, so destroying the presenter while the call is pending
    // also destroys the watcher, and the completion is then not called.
    auto* watcher = new QDBusPendingCallWatcher(
        connection_.asyncCall(message, static_cast<int>(timeout_.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [completion = std::move(completion)](QDBusPendingCallWatcher* finished) {
                // Deferred because the watcher is still emitting this signal and must not be
                // deleted inside it.
                finished->deleteLater();
                // Only whether the call succeeded counts; the returned capability list is not
                // looked at. An error reply and a timeout both mean unavailable.
                completion(finished->isError() ? MeetingNotificationPermissionStatus::unavailable
                                               : MeetingNotificationPermissionStatus::authorized);
            });
}

void SystemMeetingLaunchPromptPresenter::requestPromptAuthorizationIfNeeded()
{
    // Answered directly, without the queued round through the status check, which would report the
    // same.
    if (!notificationCenter_) {
        presentAlert(unavailableTitle, unavailableMessage);
        return;
    }
    QPointer<SystemMeetingLaunchPromptPresenter> self(this);
    currentPromptAuthorizationStatus([self](MeetingNotificationPermissionStatus status) {
        // The completion does not keep the presenter alive, so it checks that the presenter still
        // exists before using it.
        if (!self)
            return;
        if (status == MeetingNotificationPermissionStatus::unavailable) {
            self->presentAlert(unavailableTitle, unavailableMessage);
            return;
        }
        // The test goes through the same pending record as the prompts, so if its delivery fails
        // the user gets an alert with the reason.
        self->presentPromptNotification(makeNotificationPermissionTestContent(), std::nullopt);
    });
}

} // namespace rezuror
