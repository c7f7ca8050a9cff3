/*
 * Turns an application's raw Linux id into its canonical one; a blank id gives no value, an
 * unknown one passes through.
 */
#include "platform/workspace/RunningApplication.h"

#include "platform/workspace/LinuxApplicationIdentifiers.h"

namespace rezuror::platform {

std::optional<QString> RunningApplication::applicationIdentifier() const
{
    if (applicationId.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return wellKnownDesktopId(applicationId).value_or(applicationId);
}

} // namespace rezuror::platform
