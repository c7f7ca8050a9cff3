// Start and stop of a capture as the published state sees them, and the simple setters.
#include "dictation/DictationMenuController.h"

#include "platform/defaults/UserDefaults.h"
#include "transcription/RecordingModeSettingsStoring.h"

namespace rezuror {

void DictationMenuController::setMenuRecordingState(DictationRecordingState state)
{
    if (menuState_.recordingState == state)
        return;
    menuState_.recordingState = state;
    emit menuStateChanged();
}

void DictationMenuController::toggleDictationFromMenu()
{
    if (menuState_.recordingState == DictationRecordingState::recording)
        stopDictation(true, false, false);
    else
        startDictation();
}

void DictationMenuController::setRecordingWindowStyle(RecordingWindowStyle style)
{
    if (recordingWindowStyle_ == style)
        return;
    recordingWindowStyle_ = style;
    isRecordingWindowDismissedByEscape_ = false;
    dependencies_.userDefaults->setString(QStringLiteral("dictation.recording.window.style"),
                                          toRawValue(style));
    registerCancelHotkeyIfNeeded();
    emit settingsChanged();
}

} // namespace rezuror
