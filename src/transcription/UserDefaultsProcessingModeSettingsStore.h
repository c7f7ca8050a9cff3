/*
 * Keeps the dictation processing mode as one string entry in user defaults that it borrows by
 * reference and that must outlive it.
 */
#pragma once

#include "transcription/ProcessingModeSettingsStoring.h"

namespace rezuror {
namespace platform {
class UserDefaults;
}

class UserDefaultsProcessingModeSettingsStore final : public ProcessingModeSettingsStoring {
public:
    // Renaming the key would make every saved mode read as absent.
    static constexpr const char* key = "dictation.processing.mode";

    explicit UserDefaultsProcessingModeSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    DictationProcessingMode loadProcessingMode() const override;
    void saveProcessingMode(DictationProcessingMode mode) override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
