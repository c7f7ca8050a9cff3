#pragma once

#include "transcription/PowerSourceProviding.h"

#include <QString>

namespace rezuror {

// Reads the kernel's power-supply class folder (one sub-folder per supply, each with a
// "type" file and, by type, "online", "present" and "capacity"). A mains or USB supply that
// is online means external power; otherwise a present system battery means battery power;
// otherwise the answer is `other`. Batteries of attached devices (scope "Device", such as a
// wireless mouse) do not count.
class SystemPowerSourceProvider final : public PowerSourceProviding {
public:
    static constexpr const char* defaultPowerSupplyRoot = "/sys/class/power_supply";

    explicit SystemPowerSourceProvider(
        QString powerSupplyRoot = QString::fromLatin1(defaultPowerSupplyRoot))
        : powerSupplyRoot_(std::move(powerSupplyRoot))
    {
    }

    DevicePowerSource currentPowerSource() const override;

private:
    QString powerSupplyRoot_;
};

} // namespace rezuror
