#include "delivery/SystemForegroundAppContextProvider.h"

#include "platform/workspace/Workspace.h"

namespace rezuror {

ForegroundAppContextProviding::~ForegroundAppContextProviding() = default;

SystemForegroundAppContextProvider::SystemForegroundAppContextProvider(
    platform::Workspace& workspace)
    : workspace_(workspace)
{
}

std::optional<QString> SystemForegroundAppContextProvider::currentForegroundAppIdentifier()
{
    return currentForegroundAppWindow().appIdentifier;
}

ForegroundAppWindow SystemForegroundAppContextProvider::currentForegroundAppWindow()
{
    const std::optional<platform::RunningApplication> frontmost = workspace_.frontmostApplication();
    if (!frontmost) {
        return {};
    }
    return {frontmost->applicationIdentifier(),
            frontmost->windowId != 0 ? std::optional(frontmost->windowId) : std::nullopt};
}

} // namespace rezuror
