/*
 * Keeps the chosen speech-to-text model of each provider in the user defaults as raw text, and
 * checks that text again on every load.
 */
#include "cloud/UserDefaultsCloudSTTModelSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

QString UserDefaultsCloudSTTModelSettingsStore::key(CloudSTTProvider provider)
{
    return QStringLiteral("dictation.cloud.stt.model.") + toRawValue(provider);
}

CloudSTTModel
UserDefaultsCloudSTTModelSettingsStore::loadCloudSTTModel(CloudSTTProvider provider) const
{
    const std::optional<QString> stored = userDefaults_.stringValue(key(provider));
    if (stored) {
        const auto model = cloudSTTModelFromRawValue(*stored);
        // Saving does not check that model and provider match, so a model of another provider is
        // dropped here and the provider's first model is used.
        if (model && providerOf(*model) == provider) {
            return *model;
        }
    }
    return modelsForProvider(provider).front();
}

void UserDefaultsCloudSTTModelSettingsStore::saveCloudSTTModel(CloudSTTModel model,
                                                               CloudSTTProvider provider)
{
    userDefaults_.setString(key(provider), toRawValue(model));
}

} // namespace rezuror
