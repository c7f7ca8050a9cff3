#pragma once

#include "audio/MicrophoneInputDevice.h"

#include <QString>

#include <optional>
#include <vector>

namespace rezuror {

// The microphone as the settings and the status see it (announced by
// microphoneStateChanged()): the devices, the preferred and the active input, the warning,
// and the level test.
// The controller inherits it, and only the controller writes its values.
class MicrophoneRoutingState {
public:
    const std::vector<MicrophoneInputDevice>& availableMicrophoneInputDevices() const
    {
        return availableMicrophoneInputDevices_;
    }
    const std::optional<QString>& preferredMicrophoneInputID() const
    {
        return preferredMicrophoneInputID_;
    }
    const std::optional<QString>& activeMicrophoneInputID() const
    {
        return activeMicrophoneInputID_;
    }
    const std::optional<QString>& microphoneInputWarningMessage() const
    {
        return microphoneInputWarningMessage_;
    }
    bool isMicrophoneLevelTestActive() const { return isMicrophoneLevelTestActive_; }
    double microphoneLevelTestLevel() const { return microphoneLevelTestLevel_; }
    const QString& microphoneLevelTestMessage() const { return microphoneLevelTestMessage_; }

protected:
    MicrophoneRoutingState() = default;
    ~MicrophoneRoutingState() = default;

    std::vector<MicrophoneInputDevice> availableMicrophoneInputDevices_;
    std::optional<QString> preferredMicrophoneInputID_;
    std::optional<QString> activeMicrophoneInputID_;
    std::optional<QString> microphoneInputWarningMessage_;
    bool isMicrophoneLevelTestActive_ = false;
    double microphoneLevelTestLevel_ = 0;
    QString microphoneLevelTestMessage_ = QStringLiteral("Ready to test microphone input.");
};

} // namespace rezuror
