#pragma once

namespace rezuror {

// Where the machine draws its power from right now.
enum class DevicePowerSource {
    battery, // the internal battery provides the power
    acPower, // external (mains or USB) power
    other,   // no power-supply information, or a source of another kind
};

} // namespace rezuror
