#pragma once

#include "platform/workspace/RunningApplication.h"

#include <optional>

namespace rezuror::platform {

// The desktop's view of running applications. Safe to call from any thread.
class Workspace {
public:
    virtual ~Workspace();

    // The application whose window has the input focus, or no value when no window is
    // active (or the session has no window manager that says which one is).
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
};

} // namespace rezuror::platform
