#pragma once

#include "delivery/SmartInsertionReason.h"

namespace rezuror {

// What the coordinator reports for a selection-replacement job. `targetMismatch` means no
// write was made, for `reason` (`none` when the plan was a Ctrl+V plan).
struct SmartInsertionSelectionReplacementOutcome {
    enum class Kind { targetMismatch, completed, timeout, writeFailure, indeterminate };

    Kind kind = Kind::targetMismatch;
    SmartInsertionReason reason = SmartInsertionReason::none; // targetMismatch only

    static SmartInsertionSelectionReplacementOutcome targetMismatch(SmartInsertionReason reason)
    {
        return {Kind::targetMismatch, reason};
    }
    static SmartInsertionSelectionReplacementOutcome of(Kind kind)
    {
        return {kind, SmartInsertionReason::none};
    }

    bool operator==(const SmartInsertionSelectionReplacementOutcome&) const = default;
};

} // namespace rezuror
