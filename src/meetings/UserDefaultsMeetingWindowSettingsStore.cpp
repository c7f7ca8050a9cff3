/*
 * Loads and saves the flag for opening the meeting window when a session starts, going to the user
 * defaults on each call.
 */
#include "meetings/UserDefaultsMeetingWindowSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

namespace {
constexpr auto autoOpenOnSessionStartKey = "meeting.window.auto_open_on_session_start";
} // namespace

MeetingWindowSettings UserDefaultsMeetingWindowSettingsStore::loadMeetingWindowSettings() const
{
    MeetingWindowSettings settings;
    // The fallback replaces only an absent reading, so a stored false stays false.
    settings.autoOpenOnSessionStart =
        userDefaults_.booleanReading(QLatin1String(autoOpenOnSessionStartKey)).value_or(true);
    return settings;
}

void UserDefaultsMeetingWindowSettingsStore::saveMeetingWindowSettings(const MeetingWindowSettings& settings)
{
    userDefaults_.setBool(QLatin1String(autoOpenOnSessionStartKey), settings.autoOpenOnSessionStart);
}

} // namespace rezuror
