/*
 * Reads the speaker sorting flag and the minimum confidence, accepting only value types it
 * recognises. Whatever cannot be used leaves the default of the settings type in place, while a
 * usable confidence is limited to 0 to 1.
 */
#include "meetings/UserDefaultsMeetingSpeakerSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

#include <QMetaType>

#include <cmath>

namespace rezuror {

namespace {

// Gives 0 for -2, 0.35 for 0.35 and 1 for 1.7. The negated comparison also sends NaN to 0, though
// the callers filter that out first.
double clampedConfidence(double value)
{
    if (!(value > 0)) {
        return 0;
    }
    return value > 1 ? 1 : value;
}

// Bool is left out on purpose of the check: QVariant would convert a stored true to 1, the
// strictest confidence.
bool isNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

UserDefaultsMeetingSpeakerSettingsStore::UserDefaultsMeetingSpeakerSettingsStore(
    const platform::UserDefaults& defaults)
    : defaults_(defaults)
{
}

MeetingSpeakerSettings UserDefaultsMeetingSpeakerSettingsStore::loadMeetingSpeakerSettings() const
{
    MeetingSpeakerSettings settings;
    // The type is checked first because toBool would also convert numbers and texts.
    if (const auto sort =
            defaults_.object(QStringLiteral("dictation.meeting.speaker.sort.enabled"));
        sort && sort->metaType().id() == QMetaType::Bool) {
        settings.isSpeakerSortEnabled = sort->toBool();
    }
    const auto stored =
        defaults_.object(QStringLiteral("dictation.meeting.speaker.confidence.min"));
    if (!stored) {
        return settings;
    }
    if (isNumber(*stored)) {
        const double value = stored->toDouble();
        // NaN keeps the default here; clamping it would give 0 instead.
        if (!std::isnan(value)) {
            settings.minimumSpeakerConfidence = clampedConfidence(value);
        }
    } else if (stored->metaType().id() == QMetaType::QString) {
        bool ok = false;
        // QString parses in the C locale: " 0.6 " gives 0.6 after trimming, but "0,6" fails and
        // keeps the default. The text "nan" parses successfully, hence the second check.
        const double value = stored->toString().trimmed().toDouble(&ok);
        if (ok && !std::isnan(value)) {
            settings.minimumSpeakerConfidence = clampedConfidence(value);
        }
    }
    return settings;
}

} // namespace rezuror
