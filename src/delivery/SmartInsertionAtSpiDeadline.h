#pragma once

#include "delivery/SmartInsertionAtSpiClient.h"
#include "delivery/SmartInsertionDeadline.h"

namespace rezuror {

class SmartInsertionAtSpiDeadline {
public:
    // Before each accessibility message: sets the element's messaging time-out to the time
    // left minus one millisecond, and tells whether there is still time for one message.
    static bool prepare(const SmartInsertionAtSpiElement& element,
                        const SmartInsertionAtSpiClient& client, SmartInsertionDeadlinePoint deadline);
    static bool prepare(const SmartInsertionAtSpiElement& element,
                        const SmartInsertionAtSpiClient& client, SmartInsertionDeadlinePoint deadline,
                        SmartInsertionDeadlinePoint now);
};

} // namespace rezuror
