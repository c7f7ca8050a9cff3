#pragma once

#include "meetings/MeetingNotificationPermissionStatus.h"
#include "meetings/ScreenRecordingPermissionStatus.h"

#include <QDeadlineTimer>
#include <QString>

#include <cstdint>

namespace rezuror {

class DictationMenuController;

// The controller's permissions: the statuses loaded at start, the published reads of screen
// recording and meeting notifications, and the poll that watches for the user's decision on
// notifications for a while. It publishes through the controller, which owns it and alone
// calls it, on the GUI thread.
class DictationPermissionsRuntime {
public:
    explicit DictationPermissionsRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    void loadPermissionState();
    void setScreenRecordingPermissionStatus(ScreenRecordingPermissionStatus status);
    void setMeetingNotificationPermissionStatus(MeetingNotificationPermissionStatus status);
    void startNotificationPermissionPoll(bool alertsOnOutcome);

private:
    // The controller's notification requests end the poll.
    friend class DictationMenuController;

    void pollNotificationPermissionStatus(std::uint64_t generation, bool alertsOnOutcome);
    void finishNotificationPermissionPoll(bool alertsOnOutcome);
    void presentMeetingNotificationPermissionAlert(const QString& title, const QString& message);

    DictationMenuController& controller_;
    std::uint64_t notificationPermissionPollGeneration_ = 0;
    QDeadlineTimer notificationPermissionPollDeadline_;
};

} // namespace rezuror
