#pragma once

#include "models/ModelFileStatus.h"

#include <QString>

namespace rezuror {

class ModelAvailabilityChecking {
public:
    virtual ~ModelAvailabilityChecking() = default;
    // Never fails: an unreadable item reads as present without a size.
    virtual ModelFileStatus modelFileStatus(const QString& path) const = 0;
};

} // namespace rezuror
