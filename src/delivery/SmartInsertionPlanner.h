#pragma once

#include "delivery/SmartInsertionPlan.h"
#include "delivery/SmartInsertionRecommendation.h"
#include "delivery/SmartInsertionTargetSnapshot.h"

#include <QString>

#include <optional>

namespace rezuror {

// Decides at delivery how a transcript may go into the target, from the snapshot taken
// when the dictation started, a fresh one, and the transcript's recommendation. Pure.
class SmartInsertionPlanner {
public:
    static SmartInsertionPlan
    makePlan(const QString& transcript,
             const std::optional<SmartInsertionTargetSnapshot>& capturedTarget,
             const SmartInsertionTargetSnapshot& currentTarget,
             std::optional<SmartInsertionRecommendation> recommendation);

    // Adds the spaces that keep a transcript inserted at a caret apart from the words
    // around it; `prefix` and `suffix` are the characters before and after the caret.
    static QString applyingBoundaries(const QString& text, const std::optional<QString>& prefix,
                                      const std::optional<QString>& suffix);

private:
    enum class BoundaryKind { whitespace, word, opening, closing, joiner, punctuation, other };

    static SmartInsertionReason rejectionReason(const SmartInsertionTargetSnapshot& captured,
                                                const SmartInsertionTargetSnapshot& current);
    static BoundaryKind boundaryKind(const QString& character);
    static bool isWordLike(const QString& character);
};

} // namespace rezuror
