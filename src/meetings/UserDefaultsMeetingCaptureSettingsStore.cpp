/*
 * Loads and saves the meeting capture scope and microphone flag through the user defaults. Loading
 * begins with default settings and overwrites only what is stored.
 */
#include "meetings/UserDefaultsMeetingCaptureSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

namespace {
constexpr auto scopeKey = "meeting.capture.scope";
constexpr auto includesMicrophoneKey = "meeting.capture.includes_microphone";
} // namespace

MeetingCaptureSettings UserDefaultsMeetingCaptureSettingsStore::loadMeetingCaptureSettings() const
{
    MeetingCaptureSettings settings;
    // There are two fallbacks: with nothing stored the default of the settings type stays, while a
    // text that names no known scope gives automatic.
    if (const auto raw = userDefaults_.stringValue(QLatin1String(scopeKey)))
        settings.captureScope =
            meetingCaptureScopeFromRawValue(*raw).value_or(MeetingCaptureScope::automatic);
    // This tests whether a value was read, so a stored false is taken over as well.
    if (const auto stored = userDefaults_.booleanReading(QLatin1String(includesMicrophoneKey)))
        settings.includesMicrophone = *stored;
    return settings;
}

void UserDefaultsMeetingCaptureSettingsStore::saveMeetingCaptureSettings(
    const MeetingCaptureSettings& settings)
{
    userDefaults_.setString(QLatin1String(scopeKey), toRawValue(settings.captureScope));
    userDefaults_.setBool(QLatin1String(includesMicrophoneKey), settings.includesMicrophone);
}

} // namespace rezuror
