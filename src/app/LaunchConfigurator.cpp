/*
 * Applies a taskbar policy through the given application object and brings the program forward
 * only after a visible policy was accepted; a refused policy returns false without activating
 * anything.
 */
#include "app/LaunchConfigurator.h"

#include "app/ApplicationActivating.h"

namespace rezuror {

ApplicationActivating::~ApplicationActivating() = default;

bool LaunchConfigurator::applyTaskbarPolicy(TaskbarPresentationPolicy policy,
                                         ApplicationActivating& application)
{
    const bool accepted = application.setActivationPolicy(policy);
    if (accepted && policy == TaskbarPresentationPolicy::visible) {
        application.activateIgnoringOtherApps();
    }
    return accepted;
}

} // namespace rezuror
