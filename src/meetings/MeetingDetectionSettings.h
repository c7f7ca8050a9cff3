#pragma once

#include "meetings/MeetingDetectionBehavior.h"

#include <QSet>
#include <QString>

namespace rezuror {

// The user's detection preferences. The store fills `monitoredAppBundleIdentifiers` with
// every known application when nothing usable was saved.
struct MeetingDetectionSettings {
    bool isEnabled = false;
    MeetingDetectionBehavior behavior = MeetingDetectionBehavior::askEveryTime;
    QSet<QString> monitoredAppBundleIdentifiers;

    bool operator==(const MeetingDetectionSettings&) const = default;
};

} // namespace rezuror
