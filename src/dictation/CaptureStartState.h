#pragma once

#include "onboarding/ReadyCheckAction.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace rezuror {

// What a start leaves for the views to show (announced by statusChanged() and startRefused()):
// the start-up error of the moment with its fix, when the recording started and where its
// text is to go, and the sentences a failed start is reported with.
// The controller inherits it, and only the controller writes its values.
class CaptureStartState {
public:
    static inline const QString noMicrophoneInputDeviceText =
        QStringLiteral("No microphone input device detected.");
    static inline const QString microphoneCaptureStartFailedText = QStringLiteral(
        "Couldn't start microphone capture. Check your mic permission and input device.");
    static inline const QString sessionRecordingStartFailedText =
        QStringLiteral("Couldn't start session recording.");
    static inline const QString microphoneAccessBlockedText =
        QStringLiteral("Microphone access is blocked.");
    static inline const QString microphoneDisconnectedText = QStringLiteral(
        "Microphone disconnected. The recording stopped; what was recorded is kept.");
    static inline const QString soundServerNotRunningText =
        QStringLiteral("The sound server is not running. Start PulseAudio or PipeWire, then try "
                       "again.");

    const std::optional<QString>& lastStartupErrorMessage() const
    {
        return lastStartupErrorMessage_;
    }
    const std::optional<QString>& lastStartupRecoveryActionTitle() const
    {
        return lastStartupRecoveryActionTitle_;
    }
    const std::optional<ReadyCheckAction>& lastStartupRecoveryAction() const
    {
        return lastStartupRecoveryAction_;
    }
    const std::optional<QString>& pendingAutoPasteTargetAppIdentifier() const
    {
        return pendingAutoPasteTargetAppIdentifier_;
    }
    const std::optional<QDateTime>& activeRecordingStartedAt() const
    {
        return activeRecordingStartedAt_;
    }

protected:
    CaptureStartState() = default;
    ~CaptureStartState() = default;

    std::optional<QString> lastStartupErrorMessage_;
    std::optional<QString> lastStartupRecoveryActionTitle_;
    std::optional<ReadyCheckAction> lastStartupRecoveryAction_;
    std::optional<QString> pendingAutoPasteTargetAppIdentifier_;
    std::optional<QDateTime> activeRecordingStartedAt_;
};

} // namespace rezuror
