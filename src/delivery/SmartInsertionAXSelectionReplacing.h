#pragma once

#include "delivery/SmartInsertionAXReplacementResult.h"
#include "delivery/SmartInsertionTargetSnapshot.h"

#include <QString>

namespace rezuror {

class SmartInsertionAXSelectionReplacing {
public:
    virtual ~SmartInsertionAXSelectionReplacing();

    // Writes `text` over the selection of the element `target` was read from, only after a
    // fresh reading proves it unchanged; synchronous, bounded by the replacer's budget
    // except that a write that has started is waited for.
    virtual SmartInsertionAXReplacementResult
    replaceSelection(const QString& text, const SmartInsertionTargetSnapshot& target) = 0;
};

} // namespace rezuror
