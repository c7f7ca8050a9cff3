/*
 * Keeps the chosen cloud provider in the user defaults as its raw value.
 */
#include "cloud/UserDefaultsCloudSTTProviderSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

CloudSTTProvider UserDefaultsCloudSTTProviderSettingsStore::loadCloudSTTProvider() const
{
    const std::optional<QString> stored = userDefaults_.stringValue(QLatin1String(key));
    if (stored) {
        if (const auto provider = cloudSTTProviderFromRawValue(*stored)) {
            return *provider;
        }
    }
    // Reached when nothing is stored and also when the stored text names no known provider, so
    // loading cannot fail.
    return CloudSTTProvider::deepgram;
}

void UserDefaultsCloudSTTProviderSettingsStore::saveCloudSTTProvider(CloudSTTProvider provider)
{
    userDefaults_.setString(QLatin1String(key), toRawValue(provider));
}

} // namespace rezuror
