/*
 * Maps each detection behavior to the text it is stored under and to the label people read.
 * Reading back hands the list of cases to a shared lookup.
 */
#pragma once

#include "platform/foundation/RawValueLookup.h"

#include <QString>
#include <array>
#include <optional>

namespace rezuror {

// What happens when a watched meeting application is detected. Stored by its case name.
enum class MeetingDetectionBehavior { askEveryTime, alwaysRecord, notifyOnly };

// A new case has to be added here too, since the lookup from stored text is given only these.
inline constexpr std::array<MeetingDetectionBehavior, 3> allMeetingDetectionBehaviors = {
    MeetingDetectionBehavior::askEveryTime, MeetingDetectionBehavior::alwaysRecord,
    MeetingDetectionBehavior::notifyOnly};

inline QString toRawValue(MeetingDetectionBehavior behavior)
{
    switch (behavior) {
    case MeetingDetectionBehavior::askEveryTime:
        return QStringLiteral("askEveryTime");
    case MeetingDetectionBehavior::alwaysRecord:
        return QStringLiteral("alwaysRecord");
    case MeetingDetectionBehavior::notifyOnly:
        return QStringLiteral("notifyOnly");
    }
    // Reached only by a value outside the named cases, which is written as asking every time.
    return QStringLiteral("askEveryTime");
}

// "Ask every time", "Always record", "Notify only".
inline QString displayName(MeetingDetectionBehavior behavior)
{
    switch (behavior) {
    case MeetingDetectionBehavior::askEveryTime:
        return QStringLiteral("Ask every time");
    case MeetingDetectionBehavior::alwaysRecord:
        return QStringLiteral("Always record");
    case MeetingDetectionBehavior::notifyOnly:
        return QStringLiteral("Notify only");
    }
    return {};
}

// The result is optional, so the caller chooses what to use when the text gives no behavior.
inline std::optional<MeetingDetectionBehavior>
meetingDetectionBehaviorFromRawValue(const QString& raw)
{
    return enumFromRawValue(allMeetingDetectionBehaviors, raw);
}

} // namespace rezuror
