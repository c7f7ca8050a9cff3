#pragma once

#include "audio/RecordingLiveFeedbackState.h"
#include "models/ModelDownloadState.h"
#include "transcription/DictationInferenceBackend.h"
#include "transcription/DictationProcessingMode.h"
#include "transcription/LiveTranslationMode.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace rezuror {

// Whether a capture is running, as the tray shows it.
enum class MenuBarRecordingState { idle, recording };

// The kind of sign-in state the account section reads.
enum class MenuBarAuthState {
    loading,
    signedOut,
    signingIn,
    awaitingOTPVerification,
    signedIn,
    error
};

enum class MenuBarCaptureKind { dictation, translation, meeting };

// Outcome of the last provider key save or test; only a failure shows in the menu.
struct MenuBarProviderAPIKeyStatus {
    enum class Kind { idle, testing, success, failure };
    Kind kind = Kind::idle;
    QString message;
    friend bool operator==(const MenuBarProviderAPIKeyStatus&,
                           const MenuBarProviderAPIKeyStatus&) = default;
};

// Everything the tray menu shows, copied from the dictation controller's published state
// (same member names), the meeting coordinator and the update checker. The menu is a pure
// function of this value, so it is rebuilt whenever one of those announces a change.
struct MenuBarMenuState {
    bool requiresAuthGate = false;
    MenuBarAuthState authState = MenuBarAuthState::signedOut;
    MenuBarRecordingState recordingState = MenuBarRecordingState::idle;
    bool currentRecordingIsBlockedByMissingLocalModel = false;
    ModelDownloadState modelDownloadState;
    std::optional<QString> modelBatteryImpactWarningMessage;
    std::optional<QString> inferenceBackendWarningMessage;
    std::optional<QString> resourceGuardrailWarningMessage;
    std::optional<QString> localStateRecoveryWarningMessage;
    std::optional<QString> localDataSaveWarningMessage;
    DictationProcessingMode processingMode = DictationProcessingMode::offline;
    DictationInferenceBackend activeInferenceBackend = DictationInferenceBackend::cpuFallback;
    std::optional<std::uint64_t> idleMemoryFootprintBytes;
    std::optional<std::uint64_t> peakTranscriptionMemoryFootprintBytes;
    std::optional<DictationProcessingMode> lastScheduledTranscriptionMode;
    MenuBarProviderAPIKeyStatus providerAPIKeyStatus;
    LiveTranslationMode liveTranslationMode;
    RecordingLiveFeedbackState liveFeedback;
    std::optional<MenuBarCaptureKind> activeCaptureKind;
    QString stopActionTitle = QStringLiteral("Stop Dictation");
    // Display name of `resolvedMeetingAppForManualRecording()`, none when it found nothing.
    std::optional<QString> resolvedMeetingAppDisplayName;
    bool isMeetingWindowVisible = false;
    bool canCheckForUpdates = false;
    // Why a start entry is offered disabled (its subsystem is missing); none: it is offered.
    std::optional<QString> translationUnavailableReason;
    std::optional<QString> meetingRecordingUnavailableReason;

    friend bool operator==(const MenuBarMenuState&, const MenuBarMenuState&) = default;
};

} // namespace rezuror
