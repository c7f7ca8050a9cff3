#pragma once

#include "transcription/DevicePowerSource.h"

namespace rezuror {

// Cheap, synchronous and stateless; safe from any thread.
class PowerSourceProviding {
public:
    virtual ~PowerSourceProviding() = default;
    virtual DevicePowerSource currentPowerSource() const = 0;
};

} // namespace rezuror
