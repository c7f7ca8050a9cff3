#pragma once

#include "meetings/MeetingCaptureScope.h"
#include "meetings/MeetingNotificationPermissionStatus.h"
#include "meetings/MeetingSetupStep.h"
#include "meetings/ScreenRecordingPermissionStatus.h"

#include <QString>

#include <optional>

namespace rezuror {

// What one step of the meeting setup shows: a short status, a sentence under it, its badge
// and its main button. A button without an action is one the pane handles itself (the
// test recording).
struct MeetingSetupStepStatus {
    QString label;
    QString detail;
    MeetingSetupReadinessSeverity severity = MeetingSetupReadinessSeverity::neutral;
    std::optional<QString> primaryActionTitle;
    std::optional<MeetingSetupAction> primaryAction;

    bool operator==(const MeetingSetupStepStatus&) const = default;
};

// Everything the meeting setup's texts depend on, taken from the controller's state.
struct MeetingSetupPresentationContext {
    ScreenRecordingPermissionStatus screenRecordingPermissionStatus = ScreenRecordingPermissionStatus::notDetermined;
    MeetingNotificationPermissionStatus meetingNotificationPermissionStatus =
        MeetingNotificationPermissionStatus::notDetermined;
    bool meetingDetectionEnabled = false;
    int monitoredAppCount = 0;
    int availableMeetingAppCount = 0;
    MeetingCaptureScope captureScope = MeetingCaptureScope::automatic;
    bool includesMicrophone = true;
    bool isSystemAudioTestRecordingActive = false;
    // Any capture runs, the test recording included.
    bool isAnyRecordingActive = false;
    // The display name of the model or provider meetings are transcribed with.
    std::optional<QString> meetingTranscriptionRouteSummary;
    // Whether that route is a cloud provider; none when the kind of route is not set.
    std::optional<bool> isMeetingTranscriptionCloud;

    bool operator==(const MeetingSetupPresentationContext&) const = default;
};

// The texts of the meeting setup. Pure: the same context always gives the same texts, which
// the pane shows unchanged.
namespace MeetingSetupPresentation {

MeetingSetupStepStatus status(MeetingSetupStep step, const MeetingSetupPresentationContext& context);
// Why the step's controls are disabled; none when they are enabled.
std::optional<QString> disabledReason(MeetingSetupStep step, const MeetingSetupPresentationContext& context);
// "Not enabled", "Allowed", "Blocked".
QString systemAudioPermissionWord(ScreenRecordingPermissionStatus status);
// "Unavailable", "Not requested", "Denied", "Allowed", "Allowed (alerts off)".
QString notificationPermissionWord(MeetingNotificationPermissionStatus status);
// The paragraph shown when the user finishes the setup.
QString completionSummary(const MeetingSetupPresentationContext& context);
// The detail of the overview step.
QString overviewCopy(const MeetingSetupPresentationContext& context);
// The sentence that says which transcription route meetings use.
QString meetingRouteCopy(const MeetingSetupPresentationContext& context);

} // namespace MeetingSetupPresentation

} // namespace rezuror
