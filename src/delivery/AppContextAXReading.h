#pragma once

#include "delivery/AppContextAXRead.h"

namespace rezuror {

class AppContextAXReading {
public:
    virtual ~AppContextAXReading();
    // Synchronous; may take as long as the target application takes to answer.
    virtual AppContextAXRead readFocusedElement() = 0;
};

} // namespace rezuror
