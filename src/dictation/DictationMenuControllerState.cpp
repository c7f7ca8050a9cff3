// Start and stop of a capture as the published state sees them, and the simple setters.
#include "dictation/DictationMenuController.h"

#include "dictation/DictationCaptureRunning.h"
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

void DictationMenuController::startDictationIfAllowed(bool requiresHotkeyPressed,
                                                      ActiveCaptureKind requestedCaptureKind)
{
    // A hold that was released before the start got its turn starts nothing.
    if (requiresHotkeyPressed && !isHotkeyPressed_)
        return;
    if (menuState_.recordingState == DictationRecordingState::recording)
        return;
    // In session mode every start is a session recording.
    const ActiveCaptureKind kind = recordingMode_ == DictationRecordingMode::session
                                       ? ActiveCaptureKind::meeting
                                       : requestedCaptureKind;
    if (!dependencies_.captureRunner->startCapture(kind))
        return;
    activeCaptureKind_ = kind;
    activeRecordingStartedAt_ = QDateTime::currentDateTimeUtc();
    isRecordingWindowDismissedByEscape_ = false;
    setMenuRecordingState(DictationRecordingState::recording);
    registerCancelHotkeyIfNeeded();
    refreshDictationUXStateForAvailability();
}

void DictationMenuController::stopDictation(bool triggerTranscriptionJob, bool, bool)
{
    if (menuState_.recordingState != DictationRecordingState::recording || !activeCaptureKind_)
        return;
    const ActiveCaptureKind kind = *activeCaptureKind_;
    setMenuRecordingState(DictationRecordingState::idle);
    dependencies_.captureRunner->stopCapture(kind, triggerTranscriptionJob);
    // The transcription that follows a stop belongs to the capture runner for now; the
    // controller is idle again at once.
    activeCaptureKind_.reset();
    activeRecordingStartedAt_.reset();
    registerCancelHotkeyIfNeeded();
    refreshDictationUXStateForAvailability();
}

void DictationMenuController::toggleDictationFromMenu()
{
    if (menuState_.recordingState == DictationRecordingState::recording)
        stopDictation(true, false, false);
    else
        startDictationIfAllowed(false, ActiveCaptureKind::dictation);
}

void DictationMenuController::setRecordingMode(DictationRecordingMode mode)
{
    if (recordingMode_ == mode)
        return;
    recordingMode_ = mode;
    dependencies_.recordingModeSettingsStore->saveRecordingMode(mode);
    refreshDictationUXStateForAvailability();
    emit settingsChanged();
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
