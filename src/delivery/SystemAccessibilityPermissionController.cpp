#include "delivery/SystemAccessibilityPermissionController.h"

#include "platform/accessibility/Accessibility.h"
#include "platform/input/PasteKeystrokeSynthesizer.h"

namespace rezuror {

AccessibilityPermissionControlling::~AccessibilityPermissionControlling() = default;

SystemAccessibilityPermissionController::SystemAccessibilityPermissionController(
    platform::PasteKeystrokeSynthesizer& keystrokes, platform::Accessibility* accessibility,
    bool needsPasteKeys)
    : keystrokes_(keystrokes), accessibility_(accessibility), needsPasteKeys_(needsPasteKeys)
{
}

AccessibilityPermissionStatus SystemAccessibilityPermissionController::currentStatus()
{
    const bool trusted = (keystrokes_.isAvailable() || !needsPasteKeys_) &&
                         (!accessibility_ || accessibility_->isEnabled(accessibilitySwitchTimeout));
    return trusted ? AccessibilityPermissionStatus::trusted
                   : AccessibilityPermissionStatus::notTrusted;
}

bool SystemAccessibilityPermissionController::requestAccess()
{
    // Asking for access is the user's own request, so it switches the session's
    // accessibility on, as the desktop's accessibility setting would; nothing can give the
    // display an input extension it lacks.
    if ((keystrokes_.isAvailable() || !needsPasteKeys_) && accessibility_ &&
        !accessibility_->isEnabled(accessibilitySwitchTimeout)) {
        accessibility_->switchOn(accessibilitySwitchOnTimeout);
    }
    return currentStatus() == AccessibilityPermissionStatus::trusted;
}

} // namespace rezuror
