#pragma once

#include <QString>

namespace rezuror {

// One known meeting application as the settings list it; identified by its bundle identifier.
struct MeetingDetectionAppOption {
    QString bundleIdentifier;
    QString displayName;

    const QString& id() const { return bundleIdentifier; }
    bool operator==(const MeetingDetectionAppOption&) const = default;
};

} // namespace rezuror
