// The one status line of dictation and what blocks a start.
#include "dictation/DictationMenuController.h"

#include "audio/MicrophonePermissionControlling.h"

#include <algorithm>

namespace rezuror {

// Both early exits leave the stored state and the signal alone. An equal state emits nothing, so
// the refresh below may run often without waking listeners for no change. While a handed-over
// result is delivered, the new state is dropped and not queued, so the status line keeps
// describing the newer capture.
void DictationMenuController::setDictationUXState(const DictationUXState& state)
{
    if (dictationUXState_ == state || results_.isDeliveringHandedOverResult_)
        return;
    dictationUXState_ = state;
    emit statusChanged();
}

// Each row sets one state and returns, so the order of the tests is the priority. With a denied
// microphone and an empty device list, for example, the permission row is shown and the device row
// is not reached. Moving a row changes which problem the user is told about first.
void DictationMenuController::refreshDictationUXStateForAvailability()
{
    // The first row that applies wins.
    if (menuState_.recordingState == DictationRecordingState::recording) {
        setDictationUXState({DictationUXPhase::recording, currentRecordingStatusMessage(),
                             std::nullopt, std::nullopt});
        return;
    }
    if (isTranscriptionInProgress_) {
        setDictationUXState({DictationUXPhase::transcribing, QStringLiteral("Transcribing…"),
                             std::nullopt, std::nullopt});
        return;
    }
    const MicrophonePermissionStatus permission =
        dependencies_.microphonePermissionController->currentStatus();
    if (permission == MicrophonePermissionStatus::denied) {
        setDictationUXState({DictationUXPhase::failed, microphoneAccessBlockedText,
                             QStringLiteral("Open Privacy Settings"),
                             ReadyCheckAction::openMicrophonePrivacySettings});
        return;
    }
    // Capture is out of reach only because no sound server answers.
    if (permission == MicrophonePermissionStatus::restricted) {
        setDictationUXState({DictationUXPhase::failed, soundServerNotRunningText,
                             QStringLiteral("Open Sound Input"),
                             ReadyCheckAction::openSoundInputSettings});
        return;
    }
    if (availableMicrophoneInputDevices_.empty()) {
        setDictationUXState({DictationUXPhase::failed, noMicrophoneInputDeviceText,
                             QStringLiteral("Open Sound Input"),
                             ReadyCheckAction::openSoundInputSettings});
        return;
    }
    // The missing model counts only when the current recording needs a local one; otherwise the
    // check falls through to the later rows.
    if (localModel_.currentRecordingRequiresLocalModel() &&
        currentRecordingIsBlockedByMissingLocalModel()) {
        setDictationUXState({DictationUXPhase::failed, modelUnavailableText,
                             QStringLiteral("Choose Model"), ReadyCheckAction::openModelDownload});
        return;
    }
    if (hotkeyRegistrationIssueMessage_) {
        setDictationUXState({DictationUXPhase::failed, *hotkeyRegistrationIssueMessage_,
                             QStringLiteral("Re-register Hotkey"),
                             ReadyCheckAction::reregisterHotkey});
        return;
    }
    // A start failure stays shown until it is cleared or replaced; a model-unavailable one
    // goes by itself once a usable model is there.
    clearResolvedModelUnavailableStartupFailureIfNeeded();
    // Title and action are separate optionals with their own defaults. A stored message without
    // either is shown with "Open Settings" and the action that opens the app settings.
    if (lastStartupErrorMessage_) {
        setDictationUXState(
            {DictationUXPhase::failed, *lastStartupErrorMessage_,
             lastStartupRecoveryActionTitle_.value_or(QStringLiteral("Open Settings")),
             lastStartupRecoveryAction_.value_or(ReadyCheckAction::openAppSettings)});
        return;
    }
    // The phase stays ready here, unlike the rows above: the warning comes with a way to fix it
    // but is not shown as a failure.
    if (microphoneInputWarningMessage_) {
        setDictationUXState({DictationUXPhase::ready, *microphoneInputWarningMessage_,
                             QStringLiteral("Open Sound Input"),
                             ReadyCheckAction::openSoundInputSettings});
        return;
    }
    if (permission == MicrophonePermissionStatus::notDetermined) {
        setDictationUXState(
            {DictationUXPhase::ready,
             QStringLiteral(
                 "Ready to dictate. Microphone access will be requested on first start."),
             std::nullopt, std::nullopt});
        return;
    }
    // No row applied, so the default state replaces whatever an earlier refresh left, and
    // listeners hear of it only if it differs.
    setDictationUXState({});
}

bool DictationMenuController::prefersModelSettingsForRecoveryAction() const
{
    if (liveTranslationMode_.isEnabled)
        return true;
    // The test for an empty list is needed because none_of is true for an empty range; without it
    // an unfilled list would count as "nothing downloaded". With two listed models and one
    // downloaded the result is false, with none downloaded it is true.
    const bool noListedModelDownloaded =
        !modelDownloadState_.availableModels.empty() &&
        std::none_of(modelDownloadState_.availableModels.begin(),
                     modelDownloadState_.availableModels.end(),
                     [this](const DictationModelOption& option) {
                         return modelDownloadState_.downloadedModelIDs.count(option.id) > 0;
                     });
    return noListedModelDownloaded || dictationModelSelection_.isCloud() ||
           meetingModelSelection_.isCloud();
}

} // namespace rezuror
