/*
 * Turns one snapshot of the meeting settings, permissions and recording flags into the wording the
 * setup wizard shows. The status function picks a helper for the requested step, and the helper
 * reads the context and builds its result through statusOf. disabledReason judges the same context
 * separately, so its conditions have to stay in line with the helpers for the monitored-apps and
 * audio-test steps. completionSummary reuses the route sentence, the capture-scope label and the
 * microphone detail, so rewording those changes the closing paragraph as well. Nothing is kept
 * between calls, and the functions may be called in any order.
 */
#include "meetings/MeetingSetupPresentation.h"

#include <QStringList>

namespace rezuror::MeetingSetupPresentation {

namespace {

using Severity = MeetingSetupReadinessSeverity;

// Shared by the permission step and the test step, so the button reads the same wherever it leads
// to the sound settings.
const QString openSystemAudioTitle = QStringLiteral("Open Sound Settings");
const QString requestNotificationTitle = QStringLiteral("Request Notification Permission");
const QString openNotificationTitle = QStringLiteral("Open Notifications Settings");

// Leaving out both optional arguments gives a status without a button. A title may also be passed
// without an action, which the audio-test step relies on.
MeetingSetupStepStatus statusOf(QString label, QString detail, Severity severity,
                                std::optional<QString> actionTitle = std::nullopt,
                                std::optional<MeetingSetupAction> action = std::nullopt)
{
    // The values fill the struct by position, so this order has to follow the field order of
    // MeetingSetupStepStatus. Label and detail are both QString, and swapping them would still
    // compile.
    return {std::move(label), std::move(detail), severity, std::move(actionTitle), action};
}

// The three labels are the same words systemAudioPermissionWord returns, but they are written out
// in both places. Change them together, or the step and the closing summary will name one state
// differently.
MeetingSetupStepStatus systemAudioPermissionStatus(const MeetingSetupPresentationContext& context)
{
    // There is no default case, which lets the compiler warn when a new enumerator is not handled.
    // The last case breaks to the return below the switch, so every path returns a value. The
    // other switches here follow the same pattern.
    switch (context.screenRecordingPermissionStatus) {
    // Offers the same button as the blocked result below and differs in severity: an undecided
    // state only asks for attention.
    case ScreenRecordingPermissionStatus::notDetermined:
        return statusOf(QStringLiteral("Not enabled"),
                        QStringLiteral("Meetings are recorded from the sound server's outputs. Start PulseAudio or "
                                       "PipeWire with an output device."),
                        Severity::attention, openSystemAudioTitle, MeetingSetupAction::openSystemAudioSettings);
    case ScreenRecordingPermissionStatus::authorized:
        return statusOf(QStringLiteral("Allowed"), QStringLiteral("System audio recording is available."),
                        Severity::complete);
    case ScreenRecordingPermissionStatus::denied:
        break;
    }
    return statusOf(QStringLiteral("Blocked"),
                    QStringLiteral("rezuror cannot reach an output of the sound server. Check that PulseAudio or "
                                   "PipeWire runs with an output device."),
                    Severity::blocked, openSystemAudioTitle, MeetingSetupAction::openSystemAudioSettings);
}

// A state that can still be asked about gets the request button, while one already decided against
// prompts or alerts gets the button for the notification settings. Only the fully authorized state
// has no button.
MeetingSetupStepStatus notificationPermissionStatus(const MeetingSetupPresentationContext& context)
{
    switch (context.meetingNotificationPermissionStatus) {
    // Severity, title and action equal those of the not-requested state; only the label and the
    // explanation tell the two apart.
    case MeetingNotificationPermissionStatus::unavailable:
        return statusOf(QStringLiteral("Unavailable"),
                        QStringLiteral("Notification permission can be requested only while the desktop runs a "
                                       "notification service."),
                        Severity::attention, requestNotificationTitle,
                        MeetingSetupAction::requestNotificationPermission);
    case MeetingNotificationPermissionStatus::notDetermined:
        return statusOf(QStringLiteral("Not requested"), QStringLiteral("Permission has not been requested yet."),
                        Severity::attention, requestNotificationTitle,
                        MeetingSetupAction::requestNotificationPermission);
    // The one notification state shown as blocked. Its button opens the settings instead of
    // requesting permission again.
    case MeetingNotificationPermissionStatus::denied:
        return statusOf(QStringLiteral("Denied"),
                        QStringLiteral("Enable notifications for rezuror in your desktop's settings \u2192 "
                                       "Notifications to get meeting prompts."),
                        Severity::blocked, openNotificationTitle, MeetingSetupAction::openNotificationSettings);
    case MeetingNotificationPermissionStatus::authorized:
        return statusOf(QStringLiteral("Allowed"), QStringLiteral("Notifications are enabled."), Severity::complete);
    case MeetingNotificationPermissionStatus::authorizedAlertsDisabled:
        break;
    }
    // Permission exists here and only the alerts are missing, so this asks for attention and is
    // not blocked. The label is shorter than the "Allowed (alerts off)" used in the closing
    // summary.
    return statusOf(QStringLiteral("Alerts off"),
                    QStringLiteral("Notifications are enabled, but alerts are disabled. Turn on banners/alerts in "
                                   "your desktop's settings \u2192 Notifications."),
                    Severity::attention, openNotificationTitle, MeetingSetupAction::openNotificationSettings);
}

// None of these results carries a button.
MeetingSetupStepStatus monitoredAppsStatus(const MeetingSetupPresentationContext& context)
{
    // Detection is checked before the count, so with detection off the label is "Detection off"
    // whether 0 or 3 apps are selected. With detection on, those counts give "No apps selected"
    // and "3 apps monitored".
    if (!context.meetingDetectionEnabled)
        return statusOf(QStringLiteral("Detection off"),
                        QStringLiteral("Turn on Meeting Detection before choosing automatic behavior and monitored "
                                       "apps."),
                        Severity::attention);
    if (context.monitoredAppCount == 0)
        return statusOf(QStringLiteral("No apps selected"),
                        QStringLiteral("Select at least one meeting app so rezuror knows what to watch."),
                        Severity::attention);
    // The plural stays for a single application.
    return statusOf(QString::number(context.monitoredAppCount) + QStringLiteral(" apps monitored"),
                    QStringLiteral("rezuror can watch selected meeting apps and apply your meeting behavior."),
                    Severity::complete);
}

// Each scope is a valid choice, so all three results are complete and differ only in wording. The
// label also ends up in the closing summary after "Capture scope: ", so it has to read well there.
MeetingSetupStepStatus captureScopeStatus(const MeetingSetupPresentationContext& context)
{
    switch (context.captureScope) {
    case MeetingCaptureScope::automatic:
        return statusOf(QStringLiteral("Automatic"),
                        QStringLiteral("rezuror chooses the most relevant system audio source for the meeting."),
                        Severity::complete);
    case MeetingCaptureScope::detectedAppOnly:
        return statusOf(QStringLiteral("Detected app only"),
                        QStringLiteral("Only audio from the detected meeting app is captured when an app can be "
                                       "identified."),
                        Severity::complete);
    case MeetingCaptureScope::allApps:
        break;
    }
    return statusOf(QStringLiteral("All apps"),
                    QStringLiteral("System audio from all apps is eligible for meeting capture."), Severity::complete);
}

// Leaving the microphone out is allowed, so it asks for attention and does not block.
// completionSummary takes the detail over as a sentence of its own, which is why both texts have
// to stay full sentences with a final period.
MeetingSetupStepStatus microphoneStatus(const MeetingSetupPresentationContext& context)
{
    if (context.includesMicrophone)
        return statusOf(QStringLiteral("Microphone included"),
                        QStringLiteral("Your microphone is included so your side of the conversation is captured."),
                        Severity::complete);
    return statusOf(QStringLiteral("System audio only"),
                    QStringLiteral("Only system audio is captured; your microphone is left out of meeting "
                                   "recordings."),
                    Severity::attention);
}

// Checks run from the strongest obstacle to the weakest: permission, then a running test, then
// another recording, and last the ready state. The first match decides the label and the button.
MeetingSetupStepStatus systemAudioTestStatus(const MeetingSetupPresentationContext& context)
{
    // Permission comes before the recording flags, so the start and stop titles appear only in the
    // authorized state.
    switch (context.screenRecordingPermissionStatus) {
    // The undecided state is blocked here although the permission step rates it as attention,
    // because the test cannot run without system audio. The button leads back to that step and not
    // to the desktop's settings.
    case ScreenRecordingPermissionStatus::notDetermined:
        return statusOf(QStringLiteral("Permission needed"),
                        QStringLiteral("System audio must be available before running the test."),
                        Severity::blocked, QStringLiteral("Go to System Audio"),
                        MeetingSetupAction::goToSystemAudioPermission);
    case ScreenRecordingPermissionStatus::denied:
        return statusOf(QStringLiteral("Blocked"), QStringLiteral("rezuror cannot reach an output of the sound server."),
                        Severity::blocked, openSystemAudioTitle, MeetingSetupAction::openSystemAudioSettings);
    case ScreenRecordingPermissionStatus::authorized:
        break;
    }
    // The start and stop buttons have no action: the pane runs its test recording itself.
    if (context.isSystemAudioTestRecordingActive)
        return statusOf(QStringLiteral("Test recording"),
                        QStringLiteral("Stop the test when you have confirmed system audio is being captured."),
                        Severity::active, QStringLiteral("Stop System Audio Test Recording"));
    // Used for both remaining results: the start button keeps its title while another recording
    // blocks it, and disabledReason supplies the explanation.
    const QString startTitle = QStringLiteral("Start System Audio Test Recording");
    // This flag is also set by the test recording, but that case has returned above, so here it
    // can only mean another capture. Test and any both set give "Test recording"; any alone gives
    // "Another recording active"; neither gives "Ready to test".
    if (context.isAnyRecordingActive)
        return statusOf(QStringLiteral("Another recording active"),
                        QStringLiteral("Stop the active recording before starting the system audio test."),
                        Severity::blocked, startTitle);
    return statusOf(QStringLiteral("Ready to test"),
                    QStringLiteral("Start a short system audio test recording to confirm capture works before your "
                                   "next meeting."),
                    Severity::neutral, startTitle);
}

} // namespace

// Gives the bare word that completionSummary places between "System audio permission: " and a
// period, so the words carry no punctuation of their own.
QString systemAudioPermissionWord(ScreenRecordingPermissionStatus status)
{
    switch (status) {
    case ScreenRecordingPermissionStatus::notDetermined:
        return QStringLiteral("Not enabled");
    case ScreenRecordingPermissionStatus::authorized:
        return QStringLiteral("Allowed");
    case ScreenRecordingPermissionStatus::denied:
        break;
    }
    return QStringLiteral("Blocked");
}

// Matches the labels of notificationPermissionStatus except for the last state. In the summary the
// text follows "Notifications: ", where the longer wording makes clear that permission itself was
// given.
QString notificationPermissionWord(MeetingNotificationPermissionStatus status)
{
    switch (status) {
    case MeetingNotificationPermissionStatus::unavailable:
        return QStringLiteral("Unavailable");
    case MeetingNotificationPermissionStatus::notDetermined:
        return QStringLiteral("Not requested");
    case MeetingNotificationPermissionStatus::denied:
        return QStringLiteral("Denied");
    case MeetingNotificationPermissionStatus::authorized:
        return QStringLiteral("Allowed");
    case MeetingNotificationPermissionStatus::authorizedAlertsDisabled:
        break;
    }
    return QStringLiteral("Allowed (alerts off)");
}


// Names the route only when both its display name and its kind are known; otherwise it falls back
// to a general sentence. Every variant ends with a period, which overviewCopy and
// completionSummary depend on when they add text after it.
QString meetingRouteCopy(const MeetingSetupPresentationContext& context)
{
    // An unset name and one made only of spaces both become empty here, so one check covers them.
    const QString summary = context.meetingTranscriptionRouteSummary.value_or(QString()).trimmed();
    // The negation asks whether the optional holds a value, not whether that value is true. A
    // route known to be local holds false and passes this check.
    if (summary.isEmpty() || !context.isMeetingTranscriptionCloud)
        return QStringLiteral("Meeting transcription follows the configured Meeting/Note Model in Models settings.");
    // The optional is known to be set by now, so it can be dereferenced to choose the ending. With
    // the name " Model A " and false, the result is "Meeting transcription uses Model A;
    // transcription runs locally when that on-device model is available."
    return QStringLiteral("Meeting transcription uses ") + summary +
           (*context.isMeetingTranscriptionCloud
                ? QStringLiteral("; meeting audio may be sent to the selected cloud provider for transcription.")
                : QStringLiteral("; transcription runs locally when that on-device model is available."));
}

// The appended text begins with a space because the route sentence ends directly at its period.
QString overviewCopy(const MeetingSetupPresentationContext& context)
{
    return meetingRouteCopy(context) +
           QStringLiteral(" Meeting detection can watch supported apps and prompt or start capture based on your "
                          "settings.");
}

// The step selects the helper, and the context alone decides what that helper returns. A new step
// needs a case here, or it would fall through to the audio-test status.
MeetingSetupStepStatus status(MeetingSetupStep step, const MeetingSetupPresentationContext& context)
{
    switch (step) {
    // Label and severity are fixed for this step; only the detail varies, with the transcription
    // route.
    case MeetingSetupStep::overview:
        return statusOf(QStringLiteral("Ready to set up"), overviewCopy(context), Severity::neutral);
    case MeetingSetupStep::systemAudioPermission:
        return systemAudioPermissionStatus(context);
    case MeetingSetupStep::notificationPermission:
        return notificationPermissionStatus(context);
    case MeetingSetupStep::monitoredApps:
        return monitoredAppsStatus(context);
    case MeetingSetupStep::captureScope:
        return captureScopeStatus(context);
    case MeetingSetupStep::microphoneInclusion:
        return microphoneStatus(context);
    case MeetingSetupStep::systemAudioTest:
        break;
    }
    return systemAudioTestStatus(context);
}

// Only the monitored-apps and audio-test steps can give a reason; for the rest the answer is none
// whatever the context holds.
std::optional<QString> disabledReason(MeetingSetupStep step, const MeetingSetupPresentationContext& context)
{
    // Having no app selected is deliberately no reason here: with detection on, the controls must
    // stay usable so that an app can be picked.
    if (step == MeetingSetupStep::monitoredApps && !context.meetingDetectionEnabled)
        return QStringLiteral("Enable Meeting Detection before choosing monitored apps and automatic behavior.");
    // The monitored-apps step with detection on leaves here too, so everything below concerns the
    // audio test alone.
    if (step != MeetingSetupStep::systemAudioTest)
        return std::nullopt;
    // Permission is judged before the recording flags, in the same order as systemAudioTestStatus,
    // so the reason and the shown status describe the same obstacle.
    switch (context.screenRecordingPermissionStatus) {
    case ScreenRecordingPermissionStatus::notDetermined:
        return QStringLiteral("System audio must be available before running the system audio test.");
    case ScreenRecordingPermissionStatus::denied:
        return QStringLiteral(
            "rezuror cannot reach an output of the sound server. Check that PulseAudio or PipeWire runs with an "
            "output device before running the test.");
    case ScreenRecordingPermissionStatus::authorized:
        break;
    }
    // The second condition is needed because a running test sets both flags. Without it the test
    // would disable its own controls, and the stop button with them.
    if (context.isAnyRecordingActive && !context.isSystemAudioTestRecordingActive)
        return QStringLiteral("Another recording is active; stop it before running the system audio test.");
    return std::nullopt;
}

// Builds eight sentences whatever the context holds; the branches only choose between wordings.
// Each entry has to bring its own final period, because joining adds nothing but a space.
QString completionSummary(const MeetingSetupPresentationContext& context)
{
    QStringList sentences;
    sentences << meetingRouteCopy(context);
    sentences << QStringLiteral("System audio permission: ") +
                     systemAudioPermissionWord(context.screenRecordingPermissionStatus) + QStringLiteral(".");
    sentences << QStringLiteral("Notifications: ") +
                     notificationPermissionWord(context.meetingNotificationPermissionStatus) + QStringLiteral(".");
    // Avoids a line such as "0 of 0 meeting apps". With 2 monitored and 5 available the other
    // branch gives "2 of 5 meeting apps selected for monitoring."
    if (context.availableMeetingAppCount == 0)
        sentences << QStringLiteral("No known meeting apps are available to configure.");
    else
        sentences << QString::number(context.monitoredAppCount) + QStringLiteral(" of ") +
                         QString::number(context.availableMeetingAppCount) +
                         QStringLiteral(" meeting apps selected for monitoring.");
    // Only the label is taken from the step's status, so the period is added here. The microphone
    // line below takes the detail, which already has one.
    sentences << QStringLiteral("Capture scope: ") + captureScopeStatus(context).label + QStringLiteral(".");
    sentences << microphoneStatus(context).detail;
    // Depends on the test flag alone; the second wording mentions the need for system audio
    // without checking the permission.
    sentences << (context.isSystemAudioTestRecordingActive
                      ? QStringLiteral("The system audio test is currently running.")
                      : QStringLiteral("Run the system audio test any time system audio is available."));
    sentences << QStringLiteral("This setup is not hidden or marked complete permanently; revisit it from "
                                "Settings \u2192 Meeting whenever your workflow changes.");
    return sentences.join(QLatin1Char(' '));
}

} // namespace rezuror::MeetingSetupPresentation
