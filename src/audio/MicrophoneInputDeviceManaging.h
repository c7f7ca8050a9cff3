#pragma once

#include "audio/MicrophoneInputDevice.h"

#include <optional>
#include <vector>

namespace rezuror {

class MicrophoneInputDeviceManaging {
public:
    virtual ~MicrophoneInputDeviceManaging();
    // The UID of the current system default input.
    virtual std::optional<QString> defaultInputDeviceID() = 0;
    // Every device with at least one input channel, the default first, then by name.
    virtual std::vector<MicrophoneInputDevice> availableInputDevices() = 0;
};

} // namespace rezuror
