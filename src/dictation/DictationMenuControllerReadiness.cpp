// The one status line of dictation and what blocks a start.
#include "dictation/DictationMenuController.h"

namespace rezuror {

void DictationMenuController::setDictationUXState(const DictationUXState& state)
{
    if (dictationUXState_ == state)
        return;
    dictationUXState_ = state;
    emit statusChanged();
}

void DictationMenuController::refreshDictationUXStateForAvailability()
{
    if (menuState_.recordingState == DictationRecordingState::recording) {
        setDictationUXState({DictationUXPhase::recording, QStringLiteral("Recording…"),
                             std::nullopt, std::nullopt});
        return;
    }
    if (isTranscriptionInProgress_) {
        setDictationUXState({DictationUXPhase::transcribing, QStringLiteral("Transcribing…"),
                             std::nullopt, std::nullopt});
        return;
    }
    if (currentRecordingIsBlockedByMissingLocalModel()) {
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
    setDictationUXState({});
}

} // namespace rezuror
