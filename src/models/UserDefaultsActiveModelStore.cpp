/*
 * Keeps the active model's id as a string under one user defaults key.
 */
#include "models/UserDefaultsActiveModelStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

std::optional<QString> UserDefaultsActiveModelStore::loadActiveModelID() const
{
    return userDefaults_.stringValue(QLatin1String(key));
}

void UserDefaultsActiveModelStore::saveActiveModelID(const std::optional<QString>& modelID)
{
    if (modelID) {
        userDefaults_.setString(QLatin1String(key), *modelID);
    } else {
        // No active model is kept as no entry at all, not as an empty string.
        userDefaults_.removeObject(QLatin1String(key));
    }
}

} // namespace rezuror
