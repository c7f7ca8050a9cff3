#include "delivery/SystemAccessibilityPermissionController.h"

#include "platform/input/PasteKeystrokeSynthesizer.h"

namespace rezuror {

AccessibilityPermissionControlling::~AccessibilityPermissionControlling() = default;

SystemAccessibilityPermissionController::SystemAccessibilityPermissionController(
    platform::PasteKeystrokeSynthesizer& keystrokes)
    : keystrokes_(keystrokes)
{
}

AccessibilityPermissionStatus SystemAccessibilityPermissionController::currentStatus()
{
    return keystrokes_.isAvailable() ? AccessibilityPermissionStatus::trusted
                                     : AccessibilityPermissionStatus::notTrusted;
}

bool SystemAccessibilityPermissionController::requestAccess()
{
    return currentStatus() == AccessibilityPermissionStatus::trusted;
}

} // namespace rezuror
