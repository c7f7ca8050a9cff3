#pragma once

#include "meetings/MeetingDetectionBehavior.h"

#include <QSet>
#include <QString>

namespace rezuror {

// The user's detection preferences. The store fills `monitoredAppIdentifiers` with
// every known application when nothing usable was saved.
struct MeetingDetectionSettings {
    bool isEnabled = false;
    MeetingDetectionBehavior behavior = MeetingDetectionBehavior::askEveryTime;
    QSet<QString> monitoredAppIdentifiers;

    bool operator==(const MeetingDetectionSettings&) const = default;
};

} // namespace rezuror
