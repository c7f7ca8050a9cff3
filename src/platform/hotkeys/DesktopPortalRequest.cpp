/*
 * Sends a portal method call and funnels its possible endings into one callback. send() subscribes
 * to the Response signal, starts the time limit and only then issues the call. A Response, an
 * expired limit, an error reply or a missing bus connection all lead to finish(), where the first
 * to arrive wins. The request is a child of `context`, so destroying the context drops it without
 * a report.
 */
#include "platform/hotkeys/DesktopPortalRequest.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <utility>

namespace rezuror::platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// A token the portal accepts in an object path: letters, digits and underscores.
QString newToken()
{
    // Id128 prints 32 hex digits without braces or hyphens, which an object path would not accept;
    // the first 16 are kept, giving a 24-character token.
    return QStringLiteral("rezuror_")
        + QUuid::createUuid().toString(QUuid::Id128).left(16);
}

} // namespace

DesktopPortalRequest::DesktopPortalRequest(QDBusConnection bus, QObject* context,
                                           Finished finished)
    : QObject(context), bus_(std::move(bus)), finished_(std::move(finished))
{
}

void DesktopPortalRequest::send(QDBusConnection bus, QDBusMessage call,
                                std::chrono::milliseconds replyLimit,
                                std::chrono::milliseconds responseLimit, QObject* context,
                                Finished finished)
{
    auto* request = new DesktopPortalRequest(bus, context, std::move(finished));
    if (!bus.isConnected()) {
        // Queued, so that `finished` does not run before send() has returned to its caller.
        QMetaObject::invokeMethod(
            request, [request] { request->finish(noAnswer, {}, QStringLiteral("no session bus")); },
            Qt::QueuedConnection);
        return;
    }
    const QString token = newToken();
    // The unique name without its colon, dots as underscores.
    QString sender = bus.baseService().mid(1);
    // A unique name of ":1.42" becomes "1_42" in the path.
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    request->path_ = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    bus.connect(portalService, request->path_, requestInterface, QStringLiteral("Response"),
                request, SLOT(handleResponse(uint, QVariantMap)));

    QList<QVariant> arguments = call.arguments();
    // The options map is taken off the end and appended again below, so entries the caller set are
    // kept beside the token.
    QVariantMap options = arguments.isEmpty() ? QVariantMap{} : arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    call.setArguments(arguments);

    request->limit_ = new QTimer(request);
    request->limit_->setSingleShot(true);
    QObject::connect(request->limit_, &QTimer::timeout, request, [request, responseLimit] {
        request->finish(noAnswer, {},
                        QStringLiteral("the desktop portal did not answer within %1 s")
                            .arg(std::chrono::duration_cast<std::chrono::seconds>(responseLimit)
                                     .count()));
    });
    // Counts from before the call is sent, so it also covers the wait for the reply.
    request->limit_->start(responseLimit);

    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(call, static_cast<int>(replyLimit.count())), request);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request,
                     [request, watcher] {
                         watcher->deleteLater();
                         const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
                         // A successful reply ends nothing: the request goes on waiting for its
                         // Response or the limit.
                         if (reply.isError()) {
                             request->finish(noAnswer, {},
                                             reply.error().name() + QStringLiteral(": ")
                                                 + reply.error().message());
                         }
                     });
}

void DesktopPortalRequest::handleResponse(uint response, const QVariantMap& results)
{
    finish(response, results, {});
}

void DesktopPortalRequest::finish(uint response, const QVariantMap& results, const QString& reason)
{
    // A late Response or error reply can still arrive before the deferred deletion, and is dropped
    // here.
    if (done_)
        return;
    done_ = true;
    if (limit_)
        limit_->stop();
    if (!path_.isEmpty())
        bus_.disconnect(portalService, path_, requestInterface, QStringLiteral("Response"), this,
                        SLOT(handleResponse(uint, QVariantMap)));
    const Finished finished = std::move(finished_);
    // Deferred because finish() runs inside this object's own slot or a lambda of its child timer
    // or watcher.
    deleteLater();
    if (finished)
        finished(response, results, reason);
}

} // namespace rezuror::platform
