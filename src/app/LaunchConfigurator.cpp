#include "app/LaunchConfigurator.h"

#include "app/ApplicationActivating.h"

namespace rezuror {

ApplicationActivating::~ApplicationActivating() = default;

bool LaunchConfigurator::applyDockPolicy(DockPresentationPolicy policy,
                                         ApplicationActivating& application)
{
    const bool accepted = application.setActivationPolicy(policy);
    if (accepted && policy == DockPresentationPolicy::visible) {
        application.activateIgnoringOtherApps();
    }
    return accepted;
}

} // namespace rezuror
