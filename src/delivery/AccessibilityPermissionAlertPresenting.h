#pragma once

#include "delivery/AccessibilityPermissionAlertConfiguration.h"

#include <functional>

namespace rezuror {

// Shows the alert later, never inside the caller's stack; `openSettings` runs when the user
// chooses the first button. The window itself belongs to the user interface.
class AccessibilityPermissionAlertPresenting {
public:
    virtual ~AccessibilityPermissionAlertPresenting();
    virtual void present(const AccessibilityPermissionAlertConfiguration& configuration,
                         std::function<void()> openSettings) = 0;
};

} // namespace rezuror
