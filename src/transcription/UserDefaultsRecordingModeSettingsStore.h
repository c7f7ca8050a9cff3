/*
 * Keeps the recording mode under one key; a loaded mode can differ from the saved one, since a
 * saved session comes back as toggle.
 */
#pragma once

#include "transcription/RecordingModeSettingsStoring.h"

namespace rezuror {
namespace platform {
class UserDefaults;
}

class UserDefaultsRecordingModeSettingsStore final : public RecordingModeSettingsStoring {
public:
    static constexpr const char* key = "dictation.recording.mode";

    explicit UserDefaultsRecordingModeSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    DictationRecordingMode loadRecordingMode() const override;
    void saveRecordingMode(DictationRecordingMode mode) override;

private:
    // Borrowed, so it must outlive the store.
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
