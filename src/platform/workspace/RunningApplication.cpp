#include "platform/workspace/RunningApplication.h"

#include "platform/workspace/LinuxApplicationIdentifiers.h"

namespace rezuror::platform {

std::optional<QString> RunningApplication::bundleIdentifier() const
{
    if (applicationId.trimmed().isEmpty()) {
        return std::nullopt;
    }
    if (auto mapped = wellKnownBundleIdentifier(applicationId)) {
        return mapped;
    }
    return applicationId;
}

} // namespace rezuror::platform
