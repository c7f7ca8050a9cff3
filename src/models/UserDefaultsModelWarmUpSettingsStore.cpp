/*
 * Keeps one on/off setting as a boolean in the user defaults.
 */
#include "models/UserDefaultsModelWarmUpSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

bool UserDefaultsModelWarmUpSettingsStore::loadUnloadModelWhenIdleEnabled() const
{
    // The setting counts as off while the key gives no boolean.
    return userDefaults_.boolValue(QLatin1String(key)).value_or(false);
}

void UserDefaultsModelWarmUpSettingsStore::saveUnloadModelWhenIdleEnabled(bool enabled)
{
    userDefaults_.setBool(QLatin1String(key), enabled);
}

} // namespace rezuror
