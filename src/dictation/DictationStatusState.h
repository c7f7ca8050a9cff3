#pragma once

#include "dictation/ActiveCaptureKind.h"
#include "dictation/DictationMenuState.h"
#include "dictation/RecordingWindowStyle.h"
#include "onboarding/DictationUXState.h"
#include "onboarding/OnboardingChecklistProgress.h"
#include "transcription/DictationRecordingMode.h"

#include <QString>

#include <optional>

namespace rezuror {

// What the tray menu and the status line show of dictation (announced by menuStateChanged(),
// statusChanged() and settingsChanged()): the menu state, the recording mode and window
// style, the capture running, the checklist progress and the warnings about local data.
// The controller inherits it, and only the controller writes its values.
class DictationStatusState {
public:
    static inline const QString localStateRecoveryWarningText =
        QStringLiteral("Local data was reset after corruption was detected. Review settings.");
    static inline const QString modelUnavailableText =
        QStringLiteral("Model unavailable — download in settings.");
    static inline const QString historyNotSavedText =
        QStringLiteral("Dictation history cannot be saved: the disk is full or the data folder "
                       "cannot be written.");
    static inline const QString settingsNotSavedText =
        QStringLiteral("Settings cannot be saved: the disk is full or the settings folder cannot "
                       "be written.");

    const DictationMenuState& menuState() const { return menuState_; }
    DictationRecordingMode recordingMode() const { return recordingMode_; }
    RecordingWindowStyle recordingWindowStyle() const { return recordingWindowStyle_; }
    double liveTranslationWindowFontSize() const { return liveTranslationWindowFontSize_; }
    const OnboardingChecklistProgress& onboardingChecklistProgress() const
    {
        return onboardingChecklistProgress_;
    }
    const std::optional<QString>& localStateRecoveryWarningMessage() const
    {
        return localStateRecoveryWarningMessage_;
    }
    // What could not be written to the disk (history rows, settings) in this run; empty while
    // everything was saved.
    const std::optional<QString>& localDataSaveWarningMessage() const
    {
        return localDataSaveWarningMessage_;
    }
    const DictationUXState& dictationUXState() const { return dictationUXState_; }
    const std::optional<ActiveCaptureKind>& activeCaptureKind() const { return activeCaptureKind_; }

protected:
    DictationStatusState() = default;
    ~DictationStatusState() = default;

    DictationMenuState menuState_;
    DictationRecordingMode recordingMode_ = DictationRecordingMode::pushToHold;
    RecordingWindowStyle recordingWindowStyle_ = RecordingWindowStyle::classic;
    double liveTranslationWindowFontSize_ = 15;
    OnboardingChecklistProgress onboardingChecklistProgress_;
    std::optional<QString> localStateRecoveryWarningMessage_;
    std::optional<QString> localDataSaveWarningMessage_;
    DictationUXState dictationUXState_;
    std::optional<ActiveCaptureKind> activeCaptureKind_;
};

} // namespace rezuror
