#pragma once

#include "platform/workspace/Workspace.h"

#include <chrono>
#include <memory>

namespace rezuror::platform {

class AtSpiAccessibility;

// The frontmost application of a Wayland session: the one whose top-level window the
// accessibility bus says is active (a Wayland program cannot ask the compositor which window
// has focus). Its identity is the desktop entry its process was launched from, else the name
// of its process; its window number is derived from the window's accessible object. The
// window is the one the bus's focus events announced, and only the bus daemon is asked about
// it, so a hung application holds up no caller; every question ends within `budget`.
class AtSpiWorkspace : public Workspace {
public:
    explicit AtSpiWorkspace(std::shared_ptr<AtSpiAccessibility> accessibility,
                            std::chrono::milliseconds budget = std::chrono::milliseconds(1000));

    std::optional<RunningApplication> frontmostApplication() override;

private:
    std::shared_ptr<AtSpiAccessibility> accessibility_;
    std::chrono::milliseconds budget_;
};

} // namespace rezuror::platform
