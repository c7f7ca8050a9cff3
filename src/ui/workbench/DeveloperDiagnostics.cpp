#include "ui/workbench/DeveloperDiagnostics.h"

namespace rezuror {

bool developerDiagnosticsEnabled(const std::optional<QString>& bundleIdentifier,
                                 const AppLaunchConfiguration::Environment& environment)
{
    return AppLaunchConfiguration::resolvedKeyringChannel(bundleIdentifier, environment) ==
           QLatin1String("dev");
}

bool developerDiagnosticsEnabled()
{
    return developerDiagnosticsEnabled(AppLaunchConfiguration::currentBundleIdentifier(),
                                       AppLaunchConfiguration::currentEnvironment());
}

} // namespace rezuror
