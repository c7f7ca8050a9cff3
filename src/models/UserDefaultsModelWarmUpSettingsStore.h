/*
 * Declares a store for a single on/off setting, kept through a borrowed UserDefaults object.
 */
#pragma once

#include "models/ModelWarmUpSettingsStoring.h"

namespace rezuror {
namespace platform {
class UserDefaults;
}

class UserDefaultsModelWarmUpSettingsStore final : public ModelWarmUpSettingsStoring {
public:
    static constexpr const char* key = "dictation.model.warmup.unload.when.idle";

    explicit UserDefaultsModelWarmUpSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    bool loadUnloadModelWhenIdleEnabled() const override;
    void saveUnloadModelWhenIdleEnabled(bool enabled) override;

private:
    // Neither copied nor owned: the object given to the constructor must live longer than this
    // store.
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
