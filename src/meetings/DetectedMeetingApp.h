#pragma once

#include <QDateTime>
#include <QString>

namespace rezuror {

// A known meeting application the detector saw launch, come to the front or quit.
struct DetectedMeetingApp {
    QString applicationIdentifier; // spelled as in the known-applications table
    QString displayName;      // the table's name for it
    // When the detector handled the event (for a termination: when it quit).
    QDateTime launchedAt;

    bool operator==(const DetectedMeetingApp&) const = default;
};

} // namespace rezuror
