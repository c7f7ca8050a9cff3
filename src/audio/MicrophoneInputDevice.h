#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace rezuror {

// An input device the user can choose.
struct MicrophoneInputDevice {
    QString id;   // the device UID
    QString name; // "System Default Audio Route" for the system's default-route aggregate
    bool isDefault = false;
    std::optional<std::uint32_t> transportType;

    bool operator==(const MicrophoneInputDevice&) const = default;

    QString displayName() const;

    static QString defaultRouteAggregatePrefix() { return QStringLiteral("CADefaultDeviceAggregate-"); }
    static QString defaultRouteName() { return QStringLiteral("System Default Audio Route"); }
};

} // namespace rezuror
