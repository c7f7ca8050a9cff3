#include "meetings/SystemMeetingLaunchPromptPresenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace rezuror {

MeetingLaunchPromptPresenting::~MeetingLaunchPromptPresenting() = default;

SystemMeetingLaunchPromptPresenter::SystemMeetingLaunchPromptPresenter(
    QDBusConnection connection, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), connection_(std::move(connection)), timeout_(timeout)
{
}

void SystemMeetingLaunchPromptPresenter::currentPromptAuthorizationStatus(
    std::function<void(MeetingNotificationPermissionStatus)> completion)
{
    if (!connection_.isConnected()) {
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
    auto* watcher = new QDBusPendingCallWatcher(
        connection_.asyncCall(message, static_cast<int>(timeout_.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [completion = std::move(completion)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                completion(finished->isError() ? MeetingNotificationPermissionStatus::unavailable
                                               : MeetingNotificationPermissionStatus::authorized);
            });
}

} // namespace rezuror
