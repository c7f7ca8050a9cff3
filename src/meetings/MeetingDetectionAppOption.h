#pragma once

#include <QString>

namespace rezuror {

// One known meeting application as the settings list it; identified by its application identifier.
struct MeetingDetectionAppOption {
    QString applicationIdentifier;
    QString displayName;

    const QString& id() const { return applicationIdentifier; }
    bool operator==(const MeetingDetectionAppOption&) const = default;
};

} // namespace rezuror
