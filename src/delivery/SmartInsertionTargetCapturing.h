#pragma once

#include "delivery/SmartInsertionTargetSnapshot.h"

namespace rezuror {

class SmartInsertionTargetCapturing {
public:
    virtual ~SmartInsertionTargetCapturing();

    // One snapshot of the focused element of the frontmost application, within the
    // captor's budget; the empty snapshot when it found nothing or ran out of time.
    virtual SmartInsertionTargetSnapshot captureTarget() = 0;
};

} // namespace rezuror
