/*
 * Turns one state snapshot into the rows of the ready check, with one helper for each row. The
 * helpers depend on the snapshot alone and not on each other's results. Where a helper tests
 * several conditions, the first that holds returns, so the order of the tests decides which
 * problem is shown. Rows at the ready level carry no action; warning and blocked rows carry both a
 * button title and an action.
 */
#include "onboarding/ReadyCheckItems.h"

namespace rezuror {

namespace {

// The start-up message that goes by itself once a usable model is there.
const QString modelUnavailableMessage =
    QStringLiteral("Model unavailable \u2014 download in settings.");

// Pass the two optional arguments together or leave both out: that keeps the title and the action
// of a row paired. The detail comes in as a QString because several rows join it from state, while
// id and title are plain literals.
ReadyCheckItem row(const char* id, const char* title, const QString& detail, ReadyCheckLevel level,
                   std::optional<QString> actionTitle = std::nullopt,
                   std::optional<ReadyCheckAction> action = std::nullopt)
{
    return {QString::fromUtf8(id), QString::fromUtf8(title), detail, level, actionTitle, action};
}

ReadyCheckItem microphonePermissionRow(const ReadyCheckState& state)
{
    constexpr auto id = "microphone-permission";
    constexpr auto title = "Microphone Permission";
    switch (state.microphonePermissionStatus) {
    case MicrophonePermissionStatus::authorized:
        return row(id, title, QStringLiteral("Microphone access granted."), ReadyCheckLevel::ready);
    case MicrophonePermissionStatus::notDetermined:
        return row(id, title, QStringLiteral("Permission not granted yet."),
                   ReadyCheckLevel::warning, QStringLiteral("Request Permission"),
                   ReadyCheckAction::requestMicrophonePermission);
    case MicrophonePermissionStatus::denied:
    case MicrophonePermissionStatus::restricted:
        // Leaving the switch instead of returning lets denied and restricted share the blocked row
        // below.
        break;
    }
    return row(id, title, QStringLiteral("Microphone access is blocked."), ReadyCheckLevel::blocked,
               QStringLiteral("Open Privacy Settings"),
               ReadyCheckAction::openMicrophonePrivacySettings);
}

ReadyCheckItem systemAudioRow(const ReadyCheckState& state)
{
    constexpr auto id = "system-audio-recording-permission";
    // The sound server asks no permission: what meetings need is a server to reach and an
    // output whose sound can be recorded, and the fix is the sound output settings.
    constexpr auto title = "System Audio";
    const QString buttonTitle = QStringLiteral("Open Sound Settings");
    switch (state.screenRecordingPermissionStatus) {
    case ScreenRecordingPermissionStatus::authorized:
        return row(id, title, QStringLiteral("System audio recording is available."),
                   ReadyCheckLevel::ready);
    // Differs from the denied row in its text only; level, button and action are the same.
    case ScreenRecordingPermissionStatus::notDetermined:
        return row(id, title,
                   QStringLiteral("Meetings are recorded from the sound server's outputs. Start "
                                  "PulseAudio or PipeWire with an output device to record "
                                  "meetings."),
                   ReadyCheckLevel::warning, buttonTitle,
                   ReadyCheckAction::openScreenRecordingPrivacySettings);
    case ScreenRecordingPermissionStatus::denied:
        break;
    }
    // Meetings only: never blocks dictation.
    return row(id, title,
               QStringLiteral("rezuror cannot reach an output of the sound server, so meetings "
                              "record no system audio. Check that PulseAudio or PipeWire runs "
                              "with an output device."),
               ReadyCheckLevel::warning, buttonTitle,
               ReadyCheckAction::openScreenRecordingPrivacySettings);
}

ReadyCheckItem microphoneInputRow(const ReadyCheckState& state)
{
    constexpr auto id = "microphone-input";
    constexpr auto title = "Microphone Input Device";
    // Tested before the warning, so a message that is still set cannot lower the row from blocked
    // to warning when there is no device.
    if (!state.hasMicrophoneInputDevices)
        return row(id, title, QStringLiteral("No microphone input device detected."),
                   ReadyCheckLevel::blocked, QStringLiteral("Open Sound Input"),
                   ReadyCheckAction::openSoundInputSettings);
    if (state.microphoneInputWarningMessage)
        return row(id, title, *state.microphoneInputWarningMessage, ReadyCheckLevel::warning,
                   QStringLiteral("Open Sound Input"), ReadyCheckAction::openSoundInputSettings);
    // With "USB Mic" selected and a different active input named "Built-in", the detail becomes
    // "Capturing from USB Mic. System route is Built-in."; with equal IDs it is just "Capturing
    // from USB Mic."
    QString detail = QStringLiteral("Capturing from ") + state.selectedMicrophoneCaptureInputName;
    // IDs are compared, not names, because two devices can share a name. An active ID with no
    // selected ID counts as a difference, so the route is named in that case too; without an
    // active ID nothing is added.
    if (state.activeMicrophoneInputID &&
        state.activeMicrophoneInputID != state.selectedMicrophoneCaptureInputID)
        detail += QStringLiteral(". System route is ") + state.activeMicrophoneInputName;
    return row(id, title, detail + QLatin1Char('.'), ReadyCheckLevel::ready);
}

ReadyCheckItem hotkeyRow(const ReadyCheckState& state)
{
    constexpr auto id = "hotkey";
    constexpr auto title = "Global Hotkey";
    // A registration that failed outranks a warning about a registered shortcut.
    if (state.hotkeyRegistrationIssueMessage)
        return row(id, title, *state.hotkeyRegistrationIssueMessage, ReadyCheckLevel::blocked,
                   QStringLiteral("Re-register Hotkey"), ReadyCheckAction::reregisterHotkey);
    if (state.hotkeyWarningMessage)
        return row(id, title, *state.hotkeyWarningMessage, ReadyCheckLevel::warning,
                   QStringLiteral("Re-register Hotkey"), ReadyCheckAction::reregisterHotkey);
    return row(id, title,
               QStringLiteral("Registered as ") + state.hotkeyDisplayString + QLatin1Char('.'),
               ReadyCheckLevel::ready);
}

ReadyCheckItem modelRow(const ReadyCheckState& state)
{
    constexpr auto id = "model";
    constexpr auto title = "Model Readiness";
    // This block outranks the descriptions. The records flag changes only the wording: with
    // records present the user is told to download again, without them that nothing was
    // downloaded.
    if (state.recordingIsBlockedByMissingLocalModel)
        return row(id, title,
                   state.hasDownloadedModelRecords
                       ? QStringLiteral("No usable model available. Re-download needed.")
                       : QStringLiteral("No model downloaded."),
                   ReadyCheckLevel::blocked, QStringLiteral("Choose Model"),
                   ReadyCheckAction::openModelDownload);
    // Has to come before the two dereferences below. One missing description is enough for the
    // warning.
    if (!state.dictationModelDescription || !state.meetingModelDescription)
        return row(id, title, QStringLiteral("Model selection unavailable."),
                   ReadyCheckLevel::warning, QStringLiteral("Choose Model"),
                   ReadyCheckAction::openModelDownload);
    const QString& dictation = *state.dictationModelDescription;
    const QString& meeting = *state.meetingModelDescription;
    // Equal descriptions are shown once: "Base" for both gives "Base.", while "Base" and "Large"
    // give "Dictation: Base; Meeting: Large."
    if (dictation == meeting)
        return row(id, title, dictation + QLatin1Char('.'), ReadyCheckLevel::ready);
    return row(id, title,
               QStringLiteral("Dictation: ") + dictation + QStringLiteral("; Meeting: ") + meeting +
                   QLatin1Char('.'),
               ReadyCheckLevel::ready);
}

// The stale message is recognised by its exact text, so if modelUnavailableMessage stops matching
// the stored message, that message stays on the row even with a usable model. The recovery title
// and action fall back separately: an error stored with a title but no action keeps its title and
// opens the app settings.
ReadyCheckItem startupRow(const ReadyCheckState& state)
{
    constexpr auto id = "startup-error";
    constexpr auto title = "Startup Health";
    // The model-unavailable message is stale once a usable model exists.
    if (state.lastStartupErrorMessage &&
        (*state.lastStartupErrorMessage != modelUnavailableMessage ||
         state.recordingIsBlockedByMissingLocalModel))
        return row(id, title, *state.lastStartupErrorMessage, ReadyCheckLevel::warning,
                   state.lastStartupRecoveryActionTitle.value_or(QStringLiteral("Open Settings")),
                   state.lastStartupRecoveryAction.value_or(ReadyCheckAction::openAppSettings));
    return row(id, title, QStringLiteral("No recent startup issues."), ReadyCheckLevel::ready);
}

} // namespace

// A missing local model can show in two rows at once, the model row and the start-up row, since
// both read the same flag from the state.
std::vector<ReadyCheckItem> readyCheckItems(const ReadyCheckState& state)
{
    return {microphonePermissionRow(state),
            systemAudioRow(state),
            microphoneInputRow(state),
            hotkeyRow(state),
            modelRow(state),
            startupRow(state)};
}

} // namespace rezuror
