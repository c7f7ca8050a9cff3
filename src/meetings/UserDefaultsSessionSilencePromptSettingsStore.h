/*
 * Declares a store for a single whole-number setting, with its upper bound and clamp public so
 * other code can apply the same range.
 */
#pragma once

#include "meetings/SessionSilencePromptSettingsStoring.h"

#include <QtGlobal>

namespace rezuror {

namespace platform {
class UserDefaults;
}

// Whole seconds under "dictation.session.silence.prompt.seconds", kept within 0 to 86400
// (one day) when read and when written.
class UserDefaultsSessionSilencePromptSettingsStore final
    : public SessionSilencePromptSettingsStoring {
public:
    explicit UserDefaultsSessionSilencePromptSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    SessionSilencePromptSettings loadSessionSilencePromptSettings() const override;
    void saveSessionSilencePromptSettings(const SessionSilencePromptSettings& settings) override;

    static constexpr int maximumSeconds = 86400;
    // Takes 64 bits so that a stored integer too large for int can be limited before it is
    // narrowed.
    static int clampedSeconds(qint64 seconds);

private:
    // Not owned: the defaults object must outlive this store.
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
