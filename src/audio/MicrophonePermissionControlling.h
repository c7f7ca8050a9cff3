#pragma once

#include "audio/MicrophonePermissionStatus.h"

#include <functional>

namespace rezuror {

class MicrophonePermissionControlling {
public:
    virtual ~MicrophonePermissionControlling();
    virtual MicrophonePermissionStatus currentStatus() = 0;
    // Asks for access; `completion` runs on the GUI thread with whether it was granted.
    virtual void requestAccess(std::function<void(bool)> completion) = 0;
};

} // namespace rezuror
