/*
 * Keeps two independent on/off settings in the user defaults. The fallback given to the
 * constructor is applied on each load and is not written back by loading.
 */
#include "delivery/UserDefaultsAccessibilityDependentSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

AccessibilityDependentSettingsStoring::~AccessibilityDependentSettingsStoring() = default;

UserDefaultsAccessibilityDependentSettingsStore::UserDefaultsAccessibilityDependentSettingsStore(
    platform::UserDefaults& userDefaults, bool defaultsToEnabled)
    : userDefaults_(userDefaults), defaultsToEnabled_(defaultsToEnabled)
{
}

AccessibilityDependentSettings
UserDefaultsAccessibilityDependentSettingsStore::loadAccessibilityDependentSettings() const
{
    // With a fallback of true, a stored false for the context and no entry for auto-paste load as
    // false and true.
    return AccessibilityDependentSettings{
        userDefaults_.boolValue(contextEnabledKey).value_or(defaultsToEnabled_),
        userDefaults_.boolValue(autoPasteEnabledKey).value_or(defaultsToEnabled_),
    };
}

void UserDefaultsAccessibilityDependentSettingsStore::saveAccessibilityDependentSettings(
    const AccessibilityDependentSettings& settings)
{
    // Both flags are written on every save, so the fallback then stops deciding either one.
    userDefaults_.setBool(contextEnabledKey, settings.isContextEnabled);
    userDefaults_.setBool(autoPasteEnabledKey, settings.isAutoPasteEnabled);
}

} // namespace rezuror
