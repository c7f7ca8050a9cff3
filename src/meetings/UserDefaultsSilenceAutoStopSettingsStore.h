/*
 * Declares a settings store that reads and writes the silence auto-stop settings through a
 * UserDefaults object handed to its constructor.
 */
#pragma once

#include "meetings/SilenceAutoStopSettingsStoring.h"

namespace rezuror {

namespace platform {
class UserDefaults;
}

// Whole seconds under "dictation.autoStop.silence.seconds" and
// "dictation.notes.autoStop.silence.seconds", each kept within 0 to 3600.
class UserDefaultsSilenceAutoStopSettingsStore final : public SilenceAutoStopSettingsStoring {
public:
    explicit UserDefaultsSilenceAutoStopSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    SilenceAutoStopSettings loadSilenceAutoStopSettings() const override;
    void saveSilenceAutoStopSettings(const SilenceAutoStopSettings& settings) override;

    static constexpr int maximumSeconds = 3600;

private:
    // Held by reference and not owned, so the UserDefaults object must outlive this store.
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
