#pragma once

#include "delivery/AccessibilityPermissionControlling.h"

namespace rezuror::platform {
class PasteKeystrokeSynthesizer;
}

namespace rezuror {

// On an X11 desktop nothing grants or withholds trust per application: the process is
// trusted when the display lets it synthesise input (XTest), which is what the paste needs.
// Requesting access cannot change that, so it only reports the status.
class SystemAccessibilityPermissionController : public AccessibilityPermissionControlling {
public:
    explicit SystemAccessibilityPermissionController(
        platform::PasteKeystrokeSynthesizer& keystrokes);
    AccessibilityPermissionStatus currentStatus() override;
    bool requestAccess() override;

private:
    platform::PasteKeystrokeSynthesizer& keystrokes_;
};

} // namespace rezuror
