#pragma once

#include "delivery/AppContextAtSpiRead.h"

#include <QtGlobal>

#include <memory>

namespace rezuror {

class AppContextAtSpiReading;

class AppContextAtSpiReadWorking {
public:
    virtual ~AppContextAtSpiReadWorking();
    // Runs the read on the worker and waits for it until the deadline (steady-clock
    // nanoseconds). A read that is still running, or one that misses the deadline, gives
    // `budgetExceeded`.
    virtual AppContextAtSpiOutcome readFocusedElement(std::shared_ptr<AppContextAtSpiReading> reader,
                                                   quint64 deadlineUptimeNanoseconds) = 0;
};

} // namespace rezuror
