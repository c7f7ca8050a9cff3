#pragma once

#include "audio/MicrophoneInputDeviceManaging.h"
#include "platform/audio/AudioHardware.h"

namespace rezuror {

class SystemMicrophoneInputDeviceManager final : public MicrophoneInputDeviceManaging {
public:
    explicit SystemMicrophoneInputDeviceManager(platform::AudioHardware& hardware);

    std::optional<QString> defaultInputDeviceID() override;
    std::vector<MicrophoneInputDevice> availableInputDevices() override;

    // Stable: default first, then by name, compared for the user's locale ignoring case.
    static void sortDevices(std::vector<MicrophoneInputDevice>& devices);

private:
    platform::AudioHardware& hardware_;
};

} // namespace rezuror
