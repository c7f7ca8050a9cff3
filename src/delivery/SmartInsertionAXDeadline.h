#pragma once

#include "delivery/SmartInsertionAXClient.h"
#include "delivery/SmartInsertionDeadline.h"

namespace rezuror {

class SmartInsertionAXDeadline {
public:
    // Before each accessibility message: sets the element's messaging time-out to the time
    // left minus one millisecond, and tells whether there is still time for one message.
    static bool prepare(const SmartInsertionAXElement& element,
                        const SmartInsertionAXClient& client, SmartInsertionDeadlinePoint deadline);
    static bool prepare(const SmartInsertionAXElement& element,
                        const SmartInsertionAXClient& client, SmartInsertionDeadlinePoint deadline,
                        SmartInsertionDeadlinePoint now);
};

} // namespace rezuror
