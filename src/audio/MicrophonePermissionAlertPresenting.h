#pragma once

#include "audio/MicrophonePermissionAlertConfiguration.h"

#include <functional>

namespace rezuror {

class MicrophonePermissionAlertPresenting {
public:
    virtual ~MicrophonePermissionAlertPresenting() = default;
    // Returns at once; the alert shows on a later turn of the GUI thread.
    virtual void present(const MicrophonePermissionAlertConfiguration& configuration,
                         std::function<void()> openSettings) = 0;
};

} // namespace rezuror
