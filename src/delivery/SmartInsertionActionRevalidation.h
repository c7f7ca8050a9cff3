#pragma once

#include "delivery/SmartInsertionReason.h"

namespace rezuror {

// The result of re-checking the target just before acting.
struct SmartInsertionActionRevalidation {
    enum class Kind {
        matched,  // the fresh reading still matches the captured one
        timedOut, // the fresh reading came back empty, as a capture out of time does
        mismatch, // the target no longer qualifies, for `reason`
    };

    Kind kind = Kind::mismatch;
    SmartInsertionReason reason = SmartInsertionReason::none; // mismatch only

    static SmartInsertionActionRevalidation matched()
    {
        return {Kind::matched, SmartInsertionReason::none};
    }
    static SmartInsertionActionRevalidation timedOut()
    {
        return {Kind::timedOut, SmartInsertionReason::none};
    }
    static SmartInsertionActionRevalidation mismatch(SmartInsertionReason reason)
    {
        return {Kind::mismatch, reason};
    }

    bool operator==(const SmartInsertionActionRevalidation&) const = default;
};

} // namespace rezuror
