/*
 * Sends one asynchronous Register call with the application id and sorts the reply into an
 * outcome. Without a bus or an id no call is made and finished() is emitted inside start(), so
 * listeners must be connected first. Every ending goes through finish().
 */
#include "platform/session/DesktopPortalRegistry.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

namespace rezuror::platform {

DesktopPortalRegistry::DesktopPortalRegistry(QDBusConnection bus, QString applicationID,
                                             QObject* parent)
    : QObject(parent), bus_(std::move(bus)), applicationID_(std::move(applicationID))
{
}

void DesktopPortalRegistry::start(std::chrono::milliseconds timeout)
{
    if (!bus_.isConnected() || applicationID_.isEmpty()) {
        finish(Outcome::absent, bus_.isConnected() ? QStringLiteral("no application id")
                                                   : QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
    call.setArguments({applicationID_, QVariantMap{}});
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(call, static_cast<int>(timeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<> reply = *watcher;
        if (!reply.isError()) {
            finish(Outcome::registered, {});
            return;
        }
        const QDBusError::ErrorType type = reply.error().type();
        // These four errors say that the service, the object or the method is not there, as with a
        // portal that has no registry. Any other error, such as a call that ran out of time or was
        // refused, counts as failed.
        const bool absent = type == QDBusError::UnknownMethod || type == QDBusError::UnknownInterface
                         || type == QDBusError::UnknownObject || type == QDBusError::ServiceUnknown;
        finish(absent ? Outcome::absent : Outcome::failed, reply.error().message());
    });
}

void DesktopPortalRegistry::finish(Outcome outcome, const QString& reason)
{
    // The outcome and reason are stored before the signal, so a slot can read both.
    outcome_ = outcome;
    reason_ = reason;
    emit finished();
}

} // namespace rezuror::platform
