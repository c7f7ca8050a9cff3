#pragma once

#include "delivery/AppContextSnapshotV1.h"

#include <optional>

namespace rezuror {

class AppContextProviding {
public:
    virtual ~AppContextProviding();
    // Returns within the capture budget plus the cost of encoding.
    virtual std::optional<AppContextSnapshotV1> captureSnapshot() = 0;
};

} // namespace rezuror
