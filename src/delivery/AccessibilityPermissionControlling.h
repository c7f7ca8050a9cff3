#pragma once

#include "delivery/AccessibilityPermissionStatus.h"

namespace rezuror {

class AccessibilityPermissionControlling {
public:
    virtual ~AccessibilityPermissionControlling();
    // Never prompts.
    virtual AccessibilityPermissionStatus currentStatus() = 0;
    // Asks the desktop to allow access where it can; true when the process is trusted now.
    virtual bool requestAccess() = 0;
};

} // namespace rezuror
