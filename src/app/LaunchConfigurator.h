#pragma once

#include "app/TaskbarPresentationPolicy.h"

namespace rezuror {

class ApplicationActivating;

namespace LaunchConfigurator {

// Sets the activation policy and answers whether the desktop accepted it; a `visible`
// policy that was accepted then activates the application. GUI thread only.
bool applyTaskbarPolicy(TaskbarPresentationPolicy policy, ApplicationActivating& application);

} // namespace LaunchConfigurator

} // namespace rezuror
