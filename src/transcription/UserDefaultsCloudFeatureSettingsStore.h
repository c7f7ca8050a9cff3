/*
 * Keeps the cloud feature settings as one boolean in user defaults that it borrows by reference
 * and that must outlive it.
 */
#pragma once

#include "transcription/CloudFeatureSettingsStoring.h"

namespace rezuror {
namespace platform {
class UserDefaults;
}

class UserDefaultsCloudFeatureSettingsStore final : public CloudFeatureSettingsStoring {
public:
    // Loading and saving share this key; changing it leaves earlier choices unread.
    static constexpr const char* key = "dictation.cloud.stt.enabled";

    explicit UserDefaultsCloudFeatureSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    CloudFeatureSettings loadCloudFeatureSettings() const override;
    void saveCloudFeatureSettings(const CloudFeatureSettings& settings) override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
