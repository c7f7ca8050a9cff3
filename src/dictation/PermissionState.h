#pragma once

#include "meetings/MeetingNotificationPermissionStatus.h"
#include "meetings/ScreenRecordingPermissionStatus.h"
#include "onboarding/PermissionSetupWizardProgress.h"

namespace rezuror {

// The permission statuses, each a snapshot of the last refresh, and the setup wizard's
// progress (announced by permissionStatusChanged()).
// The controller inherits it, and only the controller writes its values.
class PermissionState {
public:
    ScreenRecordingPermissionStatus screenRecordingPermissionStatus() const
    {
        return screenRecordingPermissionStatus_;
    }
    MeetingNotificationPermissionStatus meetingNotificationPermissionStatus() const
    {
        return meetingNotificationPermissionStatus_;
    }
    const PermissionSetupWizardProgress& permissionSetupWizardProgress() const
    {
        return permissionSetupWizardProgress_;
    }
    bool isNotificationPermissionPollRunning() const
    {
        return isNotificationPermissionPollRunning_;
    }

protected:
    PermissionState() = default;
    ~PermissionState() = default;

    ScreenRecordingPermissionStatus screenRecordingPermissionStatus_ =
        ScreenRecordingPermissionStatus::notDetermined;
    MeetingNotificationPermissionStatus meetingNotificationPermissionStatus_ =
        MeetingNotificationPermissionStatus::notDetermined;
    PermissionSetupWizardProgress permissionSetupWizardProgress_;
    bool isNotificationPermissionPollRunning_ = false;
};

} // namespace rezuror
