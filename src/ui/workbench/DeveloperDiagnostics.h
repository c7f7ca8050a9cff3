#pragma once

#include "app/AppLaunchConfiguration.h"

namespace rezuror {

// Whether developer-only diagnostics show: exactly when the build channel resolved from the
// application identifier and the environment is "dev". Computed afresh on each call.
bool developerDiagnosticsEnabled(const std::optional<QString>& applicationIdentifier,
                                 const AppLaunchConfiguration::Environment& environment);
// The same for this process: its identifier and its environment of the moment.
bool developerDiagnosticsEnabled();

} // namespace rezuror
