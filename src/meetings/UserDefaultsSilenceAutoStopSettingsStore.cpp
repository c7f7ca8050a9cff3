/*
 * Loads and saves two silence limits for stopping automatically, one for dictation and one for
 * notes. They have separate keys and defaults but share one range, applied on both reading and
 * writing.
 */
#include "meetings/UserDefaultsSilenceAutoStopSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

#include <algorithm>

namespace rezuror {

namespace {

constexpr auto dictationKey = "dictation.autoStop.silence.seconds";
constexpr auto notesKey = "dictation.notes.autoStop.silence.seconds";

// The limit is applied before narrowing to int, so a huge stored number ends at maximumSeconds and
// a negative one at 0.
int clampedSeconds(qint64 seconds)
{
    return static_cast<int>(
        std::clamp<qint64>(seconds, 0, UserDefaultsSilenceAutoStopSettingsStore::maximumSeconds));
}

} // namespace

SilenceAutoStopSettings UserDefaultsSilenceAutoStopSettingsStore::loadSilenceAutoStopSettings() const
{
    const SilenceAutoStopSettings defaults;
    // The values are matched to the fields by position, dictation first and notes second;
    // reordering the fields of the settings type would swap them unnoticed.
    return {clampedSeconds(userDefaults_.integerValue(QLatin1String(dictationKey))
                               .value_or(defaults.dictationSilenceAutoStopSeconds)),
            clampedSeconds(userDefaults_.integerValue(QLatin1String(notesKey))
                               .value_or(defaults.notesSilenceAutoStopSeconds))};
}

void UserDefaultsSilenceAutoStopSettingsStore::saveSilenceAutoStopSettings(
    const SilenceAutoStopSettings& settings)
{
    userDefaults_.setInteger(QLatin1String(dictationKey),
                             clampedSeconds(settings.dictationSilenceAutoStopSeconds));
    userDefaults_.setInteger(QLatin1String(notesKey),
                             clampedSeconds(settings.notesSilenceAutoStopSeconds));
}

} // namespace rezuror
