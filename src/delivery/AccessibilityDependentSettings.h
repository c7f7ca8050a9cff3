#pragma once

namespace rezuror {

// The two features that need Accessibility access. Held twice by the controller: as the user
// chose them (intended) and as they apply (effective: every flag off while not trusted).
struct AccessibilityDependentSettings {
    bool isContextEnabled = false;
    bool isAutoPasteEnabled = false;
    bool operator==(const AccessibilityDependentSettings&) const = default;
};

} // namespace rezuror
