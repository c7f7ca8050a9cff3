#pragma once

#include <QtGlobal>

namespace rezuror {

// Estimated usage of one cloud request. Nothing in the program fills it yet; a value read
// from storage is kept and written back. The cost keeps the shortest decimal form that
// reads back as the same number, so stored values with up to 15 significant digits round
// trip exactly.
struct CloudUsageEstimate {
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    double estimatedCostUSD = 0;

    bool operator==(const CloudUsageEstimate&) const = default;
};

} // namespace rezuror
