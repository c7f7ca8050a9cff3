/*
 * Caches the workspace's answer and asks again only after an announced change. The stale flag
 * starts set, so the first question reaches the workspace; an empty answer is cached like any
 * other.
 */
#include "platform/workspace/InMemoryFrontmostApplicationWatch.h"

#include "platform/workspace/InMemoryWorkspace.h"

namespace rezuror::platform {

InMemoryFrontmostApplicationWatch::InMemoryFrontmostApplicationWatch(InMemoryWorkspace& workspace,
                                                                     QObject* parent)
    : FrontmostApplicationWatch(parent), workspace_(workspace)
{
}

std::optional<RunningApplication> InMemoryFrontmostApplicationWatch::frontmostApplication()
{
    if (stale_) {
        frontmost_ = workspace_.frontmostApplication();
        stale_ = false;
    }
    return frontmost_;
}

void InMemoryFrontmostApplicationWatch::announceChange()
{
    // Must precede the signal, so that a directly connected slot asking at once gets a fresh
    // answer.
    stale_ = true;
    emit frontmostApplicationChanged();
}

} // namespace rezuror::platform
