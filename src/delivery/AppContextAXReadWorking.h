#pragma once

#include "delivery/AppContextAXRead.h"

#include <QtGlobal>

#include <memory>

namespace rezuror {

class AppContextAXReading;

class AppContextAXReadWorking {
public:
    virtual ~AppContextAXReadWorking();
    // Runs the read on the worker and waits for it until the deadline (steady-clock
    // nanoseconds). A read that is still running, or one that misses the deadline, gives
    // `budgetExceeded`.
    virtual AppContextAXOutcome readFocusedElement(std::shared_ptr<AppContextAXReading> reader,
                                                   quint64 deadlineUptimeNanoseconds) = 0;
};

} // namespace rezuror
