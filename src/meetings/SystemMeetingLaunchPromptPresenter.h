#pragma once

#include "meetings/MeetingLaunchPromptPresenting.h"

#include <QDBusConnection>
#include <QObject>

#include <chrono>

namespace rezuror {

// Meeting prompts over the desktop's org.freedesktop.Notifications service. That service
// grants every client alike and has no per-application switch, so the status is
// `authorized` whenever the service answers on the session bus and `unavailable` when none
// does (or it does not answer in time). The undecided, denied and alerts-disabled states
// of other desktops never arise here, and there is no request to make.
class SystemMeetingLaunchPromptPresenter final : public QObject,
                                                 public MeetingLaunchPromptPresenting {
    Q_OBJECT
public:
    explicit SystemMeetingLaunchPromptPresenter(
        QDBusConnection connection = QDBusConnection::sessionBus(),
        std::chrono::milliseconds timeout = std::chrono::seconds(2), QObject* parent = nullptr);

    void currentPromptAuthorizationStatus(
        std::function<void(MeetingNotificationPermissionStatus)> completion) override;
    void requestPromptAuthorizationIfNeeded() override {}

private:
    QDBusConnection connection_;
    std::chrono::milliseconds timeout_;
};

} // namespace rezuror
