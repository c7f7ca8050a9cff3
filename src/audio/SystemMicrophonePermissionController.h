#pragma once

#include "audio/MicrophonePermissionControlling.h"
#include "platform/audio/AudioHardware.h"

namespace rezuror {

// A Linux session has no per-application microphone permission: access is whether the
// sound server lets this user capture. A refused connection reads as denied, no server or
// no input device as restricted; there is nothing to ask, so the status is never
// notDetermined and a request answers with the current state.
class SystemMicrophonePermissionController final : public MicrophonePermissionControlling {
public:
    explicit SystemMicrophonePermissionController(platform::AudioHardware& hardware);

    MicrophonePermissionStatus currentStatus() override;
    void requestAccess(std::function<void(bool)> completion) override;

    static MicrophonePermissionStatus statusFor(platform::AudioCaptureAvailability availability);

private:
    platform::AudioHardware& hardware_;
};

} // namespace rezuror
