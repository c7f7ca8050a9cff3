#pragma once

#include "delivery/AccessibilityDependentSettings.h"

namespace rezuror {

class AccessibilityDependentSettingsStoring {
public:
    virtual ~AccessibilityDependentSettingsStoring();
    virtual AccessibilityDependentSettings loadAccessibilityDependentSettings() const = 0;
    virtual void
    saveAccessibilityDependentSettings(const AccessibilityDependentSettings& settings) = 0;
};

} // namespace rezuror
