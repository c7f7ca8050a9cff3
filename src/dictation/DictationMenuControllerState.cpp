// Start and stop of a capture as the published state sees them, and the simple setters.
#include "dictation/DictationMenuController.h"

#include "dictation/RecordingWindowPresenting.h"
#include "dictation/RecordingWindowSettingsStores.h"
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

// Each state other than recording leads to a start. The stop asks for transcription, unlike the
// cancel in handleRecordingWindowCloseRequested, which passes false for it.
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
    // A window put away with Escape may come back under the new style.
    isRecordingWindowDismissedByEscape_ = false;
    // The key must stay equal to recordingWindowStyleKey, which loadPersistedSettings reads;
    // otherwise the saved style is not found and the next start falls back to classic.
    dependencies_.userDefaults->setString(QStringLiteral("dictation.recording.window.style"),
                                          toRawValue(style));
    refreshRecordingWindow();
    registerCancelHotkeyIfNeeded();
    emit settingsChanged();
}

void DictationMenuController::setLiveTranslationWindowFontSize(double size)
{
    // Clamping comes before the comparison, so an out-of-range size changes nothing when the limit
    // is already in use.
    const double clamped = LiveTranslationWindowSettings::clampedFontSize(size);
    if (liveTranslationWindowFontSize_ == clamped)
        return;
    liveTranslationWindowFontSize_ = clamped;
    UserDefaultsLiveTranslationWindowSettingsStore(*dependencies_.userDefaults)
        .saveLiveTranslationWindowSettings({clamped});
    // The presenter is given the size separately, at start-up and here, and must have it before
    // the window is refreshed.
    dependencies_.recordingWindowPresenter->setLiveTranslationWindowFontSize(clamped);
    refreshRecordingWindow();
    emit settingsChanged();
}

} // namespace rezuror
