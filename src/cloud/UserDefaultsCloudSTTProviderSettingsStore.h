/*
 * Declares the store that remembers the selected cloud provider under one fixed key in the user
 * defaults.
 */
#pragma once

#include "cloud/CloudSTTProviderSettingsStoring.h"

namespace rezuror {
namespace platform {
class UserDefaults;
}

class UserDefaultsCloudSTTProviderSettingsStore final : public CloudSTTProviderSettingsStoring {
public:
    static constexpr const char* key = "dictation.cloud.stt.provider";

    explicit UserDefaultsCloudSTTProviderSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    CloudSTTProvider loadCloudSTTProvider() const override;
    void saveCloudSTTProvider(CloudSTTProvider provider) override;

private:
    // Not owned: the UserDefaults object must outlive this store.
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
