#pragma once

#include "app/DockPresentationPolicy.h"

namespace rezuror {

class ApplicationActivating;

namespace LaunchConfigurator {

// Sets the activation policy and answers whether the desktop accepted it; a `visible`
// policy that was accepted then activates the application. GUI thread only.
bool applyDockPolicy(DockPresentationPolicy policy, ApplicationActivating& application);

} // namespace LaunchConfigurator

} // namespace rezuror
