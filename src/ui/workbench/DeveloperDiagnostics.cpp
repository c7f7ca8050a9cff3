/*
 * Decides from the build channel whether developer diagnostics show; the overload without
 * arguments hands this process's values to the one that compares.
 */
#include "ui/workbench/DeveloperDiagnostics.h"

namespace rezuror {

bool developerDiagnosticsEnabled(const std::optional<QString>& applicationIdentifier,
                                 const AppLaunchConfiguration::Environment& environment)
{
    // Case counts: a channel spelled "Dev" does not enable them.
    return AppLaunchConfiguration::resolvedKeyringChannel(applicationIdentifier, environment) ==
           QLatin1String("dev");
}

bool developerDiagnosticsEnabled()
{
    return developerDiagnosticsEnabled(AppLaunchConfiguration::currentApplicationIdentifier(),
                                       AppLaunchConfiguration::currentEnvironment());
}

} // namespace rezuror
