#pragma once

#include "delivery/AccessibilityPermissionControlling.h"

#include <chrono>

namespace rezuror::platform {
class Accessibility;
class PasteKeystrokeSynthesizer;
} // namespace rezuror::platform

namespace rezuror {

// On an X11 desktop nothing grants or withholds trust per application: the process is
// trusted when the display lets it synthesise input (XTest), which is what the paste needs,
// and, given the session's accessibility bus, while that bus has accessibility switched on
// (without it no application shows its fields to be read). Requesting access switches the
// session's accessibility on; the input extension is the display's to give.
// Where the text goes in through the accessibility bus instead of paste keys (a Wayland
// session, `needsPasteKeys` false), the bus's switch alone decides.
class SystemAccessibilityPermissionController : public AccessibilityPermissionControlling {
public:
    // The switch is read with a short time-out, since the status is read on the GUI thread.
    static constexpr std::chrono::milliseconds accessibilitySwitchTimeout{250};
    static constexpr std::chrono::milliseconds accessibilitySwitchOnTimeout{2000};

    explicit SystemAccessibilityPermissionController(
        platform::PasteKeystrokeSynthesizer& keystrokes,
        platform::Accessibility* accessibility = nullptr, bool needsPasteKeys = true);
    AccessibilityPermissionStatus currentStatus() override;
    bool requestAccess() override;

private:
    platform::PasteKeystrokeSynthesizer& keystrokes_;
    platform::Accessibility* accessibility_;
    bool needsPasteKeys_;
};

} // namespace rezuror
