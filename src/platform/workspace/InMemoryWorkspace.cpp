/*
 * Stores a settable frontmost application and counts the questions about it. One mutex guards both
 * value and counter, so setting and asking may happen on different threads.
 */
#include "platform/workspace/InMemoryWorkspace.h"

namespace rezuror::platform {

InMemoryWorkspace::~InMemoryWorkspace() = default;

std::optional<RunningApplication> InMemoryWorkspace::frontmostApplication()
{
    std::lock_guard lock(mutex_);
    ++lookups_;
    return frontmost_;
}

int InMemoryWorkspace::frontmostApplicationLookups() const
{
    std::lock_guard lock(mutex_);
    return lookups_;
}

void InMemoryWorkspace::setFrontmostApplication(std::optional<RunningApplication> application)
{
    std::lock_guard lock(mutex_);
    frontmost_ = std::move(application);
}

} // namespace rezuror::platform
