#pragma once

#include "delivery/SmartInsertionAtSpiReplacementResult.h"
#include "delivery/SmartInsertionTargetSnapshot.h"

#include <QString>

namespace rezuror {

class SmartInsertionAtSpiSelectionReplacing {
public:
    virtual ~SmartInsertionAtSpiSelectionReplacing();

    // Writes `text` over the selection of the element `target` was read from, only after a
    // fresh reading proves it unchanged; synchronous, bounded by the replacer's budget
    // except that a write that has started is waited for.
    virtual SmartInsertionAtSpiReplacementResult
    replaceSelection(const QString& text, const SmartInsertionTargetSnapshot& target) = 0;
};

} // namespace rezuror
