#pragma once

#include "audio/MicrophonePermissionStatus.h"
#include "meetings/ScreenRecordingPermissionStatus.h"
#include "onboarding/ReadyCheckItem.h"

#include <QString>
#include <optional>
#include <vector>

namespace rezuror {

// The state the six ready-check rows are read from; the controller fills it on every read.
struct ReadyCheckState {
    MicrophonePermissionStatus microphonePermissionStatus =
        MicrophonePermissionStatus::notDetermined;
    ScreenRecordingPermissionStatus screenRecordingPermissionStatus =
        ScreenRecordingPermissionStatus::notDetermined;
    bool hasMicrophoneInputDevices = false;
    std::optional<QString> microphoneInputWarningMessage;
    std::optional<QString> activeMicrophoneInputID;
    std::optional<QString> selectedMicrophoneCaptureInputID;
    QString selectedMicrophoneCaptureInputName;
    QString activeMicrophoneInputName;
    std::optional<QString> hotkeyRegistrationIssueMessage;
    std::optional<QString> hotkeyWarningMessage;
    QString hotkeyDisplayString;
    bool recordingIsBlockedByMissingLocalModel = false;
    bool hasDownloadedModelRecords = false;
    std::optional<QString> dictationModelDescription;
    std::optional<QString> meetingModelDescription;
    std::optional<QString> lastStartupErrorMessage;
    std::optional<QString> lastStartupRecoveryActionTitle;
    std::optional<ReadyCheckAction> lastStartupRecoveryAction;
};

// Always six rows, in a fixed order: microphone permission, system audio recording,
// microphone input, hotkey, model, start-up health.
std::vector<ReadyCheckItem> readyCheckItems(const ReadyCheckState& state);

} // namespace rezuror
