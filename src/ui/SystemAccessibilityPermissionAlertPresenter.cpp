/*
 * Passes the accessibility alert's texts and callback on to the microphone alert presenter, which
 * is held by reference and must outlive this object.
 */
#include "ui/SystemAccessibilityPermissionAlertPresenter.h"

#include "audio/MicrophonePermissionAlertPresenting.h"
#include "delivery/AccessibilityPermissionAlertConfiguration.h"

namespace rezuror {

SystemAccessibilityPermissionAlertPresenter::SystemAccessibilityPermissionAlertPresenter(
    MicrophonePermissionAlertPresenting& alerts)
    : alerts_(alerts)
{
}

void SystemAccessibilityPermissionAlertPresenter::present(
    const AccessibilityPermissionAlertConfiguration& configuration,
    std::function<void()> openSettings)
{
    // The texts are matched by position, so their order here must follow the receiving
    // configuration's fields.
    alerts_.present({configuration.title, configuration.message,
                     configuration.openSettingsButtonTitle, configuration.cancelButtonTitle},
                    std::move(openSettings));
}

} // namespace rezuror
