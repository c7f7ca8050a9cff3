#pragma once

#include "delivery/AppContextAtSpiRead.h"

namespace rezuror {

class AppContextAtSpiReading {
public:
    virtual ~AppContextAtSpiReading();
    // Synchronous; may take as long as the target application takes to answer.
    virtual AppContextAtSpiRead readFocusedElement() = 0;
};

} // namespace rezuror
