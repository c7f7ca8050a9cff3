#pragma once

#include "platform/workspace/FrontmostApplicationWatch.h"

namespace rezuror::platform {

class InMemoryWorkspace;

// Follows an in-memory workspace: a test announces each change of its frontmost application
// with `announceChange`, as a window manager would.
class InMemoryFrontmostApplicationWatch final : public FrontmostApplicationWatch {
    Q_OBJECT
public:
    explicit InMemoryFrontmostApplicationWatch(InMemoryWorkspace& workspace,
                                               QObject* parent = nullptr);

    std::optional<RunningApplication> frontmostApplication() override;
    void announceChange();

private:
    InMemoryWorkspace& workspace_;
    std::optional<RunningApplication> frontmost_;
    bool stale_ = true;
};

} // namespace rezuror::platform
