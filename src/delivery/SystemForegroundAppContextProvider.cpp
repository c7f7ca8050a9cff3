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
    const std::optional<platform::RunningApplication> frontmost = workspace_.frontmostApplication();
    if (!frontmost) {
        return std::nullopt;
    }
    return frontmost->bundleIdentifier();
}

} // namespace rezuror
