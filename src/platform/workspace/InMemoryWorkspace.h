#pragma once

#include "platform/workspace/Workspace.h"

#include <mutex>

namespace rezuror::platform {

// A workspace whose frontmost application the test sets.
class InMemoryWorkspace : public Workspace {
public:
    ~InMemoryWorkspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    void setFrontmostApplication(std::optional<RunningApplication> application);
    // How often the frontmost application was asked for: on a desktop each ask is a wait
    // for the display server.
    int frontmostApplicationLookups() const;

private:
    mutable std::mutex mutex_;
    std::optional<RunningApplication> frontmost_;
    int lookups_ = 0;
};

} // namespace rezuror::platform
