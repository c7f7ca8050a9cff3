#pragma once

#include "cloud/CloudSTTModelSettingsStoring.h"

#include <QString>

namespace rezuror {
namespace platform {
class UserDefaults;
}

// One key per provider, so each provider keeps its own choice.
class UserDefaultsCloudSTTModelSettingsStore final : public CloudSTTModelSettingsStoring {
public:
    // "dictation.cloud.stt.model." followed by the provider's raw value.
    static QString key(CloudSTTProvider provider);

    explicit UserDefaultsCloudSTTModelSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    CloudSTTModel loadCloudSTTModel(CloudSTTProvider provider) const override;
    void saveCloudSTTModel(CloudSTTModel model, CloudSTTProvider provider) override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
