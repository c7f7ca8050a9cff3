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

private:
    std::mutex mutex_;
    std::optional<RunningApplication> frontmost_;
};

} // namespace rezuror::platform
