#pragma once

#include "delivery/AppContextAtSpiReading.h"

#include <chrono>

namespace rezuror::platform {
class Accessibility;
class Workspace;
} // namespace rezuror::platform

namespace rezuror {

// Reads the focused element of the frontmost application over the accessibility bus.
// The bus knows no subrole and no protected-content flag: the subrole reads as missing
// and the flag as false, so password fields are told apart by their role alone.
class SystemAppContextAtSpiReader : public AppContextAtSpiReading {
public:
    // How long one read may wait for an application that does not answer, like the
    // desktop's own accessibility time-out; callers with a budget do not wait this long.
    static constexpr std::chrono::milliseconds readTimeout{5000};

    // `timeout` bounds the whole read; a caller that reads on the GUI thread passes less.
    SystemAppContextAtSpiReader(platform::Workspace& workspace, platform::Accessibility& accessibility,
                             std::chrono::milliseconds timeout = readTimeout);
    AppContextAtSpiRead readFocusedElement() override;

private:
    platform::Workspace& workspace_;
    platform::Accessibility& accessibility_;
    const std::chrono::milliseconds timeout_;
};

} // namespace rezuror
