#include "meetings/UserDefaultsMeetingCaptureSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

namespace {
constexpr auto scopeKey = "meeting.capture.scope";
constexpr auto includesMicrophoneKey = "meeting.capture.includes_microphone";

// The database's own Boolean reading of whatever is stored: numbers are true when not zero,
// texts when they begin (after blanks) with Y, T or a digit from 1 to 9.
bool booleanReading(const QVariant& stored)
{
    switch (stored.metaType().id()) {
    case QMetaType::Bool:
        return stored.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return stored.toDouble() != 0;
    case QMetaType::QString: {
        const QString text = stored.toString().trimmed();
        if (text.isEmpty())
            return false;
        const QChar first = text.front();
        return first == u'Y' || first == u'y' || first == u'T' || first == u't' ||
               (first >= u'1' && first <= u'9');
    }
    default:
        return false;
    }
}
} // namespace

MeetingCaptureSettings UserDefaultsMeetingCaptureSettingsStore::loadMeetingCaptureSettings() const
{
    MeetingCaptureSettings settings;
    if (const auto raw = userDefaults_.stringValue(QLatin1String(scopeKey)))
        settings.captureScope =
            meetingCaptureScopeFromRawValue(*raw).value_or(MeetingCaptureScope::automatic);
    if (const auto stored = userDefaults_.object(QLatin1String(includesMicrophoneKey)))
        settings.includesMicrophone = booleanReading(*stored);
    return settings;
}

void UserDefaultsMeetingCaptureSettingsStore::saveMeetingCaptureSettings(
    const MeetingCaptureSettings& settings)
{
    userDefaults_.setString(QLatin1String(scopeKey), toRawValue(settings.captureScope));
    userDefaults_.setBool(QLatin1String(includesMicrophoneKey), settings.includesMicrophone);
}

} // namespace rezuror
