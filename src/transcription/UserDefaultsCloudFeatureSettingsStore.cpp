#include "transcription/UserDefaultsCloudFeatureSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

CloudFeatureSettings UserDefaultsCloudFeatureSettingsStore::loadCloudFeatureSettings() const
{
    // The defaults keep kinds apart, so a number or string under the key reads as absent.
    return CloudFeatureSettings{userDefaults_.boolValue(QLatin1String(key)).value_or(true)};
}

void UserDefaultsCloudFeatureSettingsStore::saveCloudFeatureSettings(
    const CloudFeatureSettings& settings)
{
    userDefaults_.setBool(QLatin1String(key), settings.cloudSTTEnabled);
}

} // namespace rezuror
