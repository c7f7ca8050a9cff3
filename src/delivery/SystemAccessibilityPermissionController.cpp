#include "delivery/SystemAccessibilityPermissionController.h"

#include "platform/accessibility/Accessibility.h"
#include "platform/input/PasteKeystrokeSynthesizer.h"

namespace rezuror {

AccessibilityPermissionControlling::~AccessibilityPermissionControlling() = default;

SystemAccessibilityPermissionController::SystemAccessibilityPermissionController(
    platform::PasteKeystrokeSynthesizer& keystrokes, platform::Accessibility* accessibility)
    : keystrokes_(keystrokes), accessibility_(accessibility)
{
}

AccessibilityPermissionStatus SystemAccessibilityPermissionController::currentStatus()
{
    const bool trusted = keystrokes_.isAvailable() &&
                         (!accessibility_ || accessibility_->isEnabled(accessibilitySwitchTimeout));
    return trusted ? AccessibilityPermissionStatus::trusted
                   : AccessibilityPermissionStatus::notTrusted;
}

bool SystemAccessibilityPermissionController::requestAccess()
{
    return currentStatus() == AccessibilityPermissionStatus::trusted;
}

} // namespace rezuror
