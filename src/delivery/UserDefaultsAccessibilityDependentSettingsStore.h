#pragma once

#include "delivery/AccessibilityDependentSettingsStoring.h"

#include <QString>

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

// Each flag reads as `defaultsToEnabled` when it is missing or stored as anything but a
// Boolean (the string "true" included).
class UserDefaultsAccessibilityDependentSettingsStore
    : public AccessibilityDependentSettingsStoring {
public:
    static inline const QString contextEnabledKey = QStringLiteral("dictation.context.enabled");
    static inline const QString autoPasteEnabledKey =
        QStringLiteral("dictation.output.auto.paste.enabled");

    UserDefaultsAccessibilityDependentSettingsStore(platform::UserDefaults& userDefaults,
                                                    bool defaultsToEnabled);
    AccessibilityDependentSettings loadAccessibilityDependentSettings() const override;
    void
    saveAccessibilityDependentSettings(const AccessibilityDependentSettings& settings) override;

private:
    platform::UserDefaults& userDefaults_;
    bool defaultsToEnabled_;
};

} // namespace rezuror
