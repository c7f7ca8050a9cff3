#pragma once

#include "delivery/SmartInsertionRecommendation.h"

#include <optional>

namespace rezuror {

// How the realtime service ended an utterance that smart insertion may deliver: its final
// text was authoritative, with the insertion it recommends (none reads as clipboard only).
// Kept per utterance from the service's final result until delivery takes it.
struct SmartInsertionTerminalDisposition {
    std::optional<SmartInsertionRecommendation> recommendation;

    static SmartInsertionTerminalDisposition
    authoritative(std::optional<SmartInsertionRecommendation> recommendation)
    {
        return {recommendation};
    }

    friend bool operator==(const SmartInsertionTerminalDisposition&,
                           const SmartInsertionTerminalDisposition&) = default;
};

} // namespace rezuror
