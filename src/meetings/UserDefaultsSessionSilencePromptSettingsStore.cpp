/*
 * Loads and saves the silence prompt delay, passing it through the same clamp in both directions.
 * An out-of-range stored value is corrected in the result, but loading does not rewrite it.
 */
#include "meetings/UserDefaultsSessionSilencePromptSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

#include <algorithm>

namespace rezuror {

namespace {
constexpr auto promptKey = "dictation.session.silence.prompt.seconds";
} // namespace

// Clamping happens in 64 bits before the narrowing, so 5000000000 becomes 86400 instead of being
// cut down to an unrelated int; -5 becomes 0.
int UserDefaultsSessionSilencePromptSettingsStore::clampedSeconds(qint64 seconds)
{
    return static_cast<int>(std::clamp<qint64>(seconds, 0, maximumSeconds));
}

SessionSilencePromptSettings
UserDefaultsSessionSilencePromptSettingsStore::loadSessionSilencePromptSettings() const
{
    const SessionSilencePromptSettings defaults;
    return {clampedSeconds(userDefaults_.integerValue(QLatin1String(promptKey))
                               .value_or(defaults.sessionSilencePromptSeconds))};
}

void UserDefaultsSessionSilencePromptSettingsStore::saveSessionSilencePromptSettings(
    const SessionSilencePromptSettings& settings)
{
    userDefaults_.setInteger(QLatin1String(promptKey),
                             clampedSeconds(settings.sessionSilencePromptSeconds));
}

} // namespace rezuror
