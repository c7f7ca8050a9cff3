/*
 * Defines the reasons attached to a delivery, a list of them for lookup, and the conversions to
 * and from strings. The enum, the array and the switch in toRawValue have to be extended together.
 */
#pragma once

#include "transcription/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// Why a delivery fell back to the pasteboard (or `none`); raw values are the case names.
enum class SmartInsertionReason {
    // Has to stay first: SmartInsertionPlan's replaceSelection and commandV set their reason with
    // `{}`, which yields the enumerator with value zero.
    none,
    emptyTranscript,
    missingCapturedTarget,
    secureTarget,
    protectedTarget,
    unclassifiableTarget,
    incompleteIdentity,
    targetMismatch,
    // The planner also gives this when both ranges are absent, or when they are equal but
    // negative.
    rangeMismatch,
    // Also covers a fingerprint absent from either snapshot.
    fingerprintMismatch,
    boundaryMismatch,
    selectionReplacementFailed,
    selectionReplacementIndeterminate,
    clipboardOnly,
    commandVFailed,
    clipboardCopyFailed,
    duplicateDelivery,
    // A replacement was recommended with nothing selected, or an insertion while something was
    // selected.
    incompatibleRecommendation,
    captureTimedOut,
    actionTimedOut,
};

// The size is fixed by hand. Listing fewer reasons than it states still compiles and fills the
// rest with `none`; listing more does not compile.
inline constexpr std::array<SmartInsertionReason, 20> allSmartInsertionReasons = {
    SmartInsertionReason::none,
    SmartInsertionReason::emptyTranscript,
    SmartInsertionReason::missingCapturedTarget,
    SmartInsertionReason::secureTarget,
    SmartInsertionReason::protectedTarget,
    SmartInsertionReason::unclassifiableTarget,
    SmartInsertionReason::incompleteIdentity,
    SmartInsertionReason::targetMismatch,
    SmartInsertionReason::rangeMismatch,
    SmartInsertionReason::fingerprintMismatch,
    SmartInsertionReason::boundaryMismatch,
    SmartInsertionReason::selectionReplacementFailed,
    SmartInsertionReason::selectionReplacementIndeterminate,
    SmartInsertionReason::clipboardOnly,
    SmartInsertionReason::commandVFailed,
    SmartInsertionReason::clipboardCopyFailed,
    SmartInsertionReason::duplicateDelivery,
    SmartInsertionReason::incompatibleRecommendation,
    SmartInsertionReason::captureTimedOut,
    SmartInsertionReason::actionTimedOut,
};

QString toRawValue(SmartInsertionReason reason);

inline std::optional<SmartInsertionReason> smartInsertionReasonFromRawValue(const QString& raw)
{
    return enumFromRawValue(allSmartInsertionReasons, raw);
}

} // namespace rezuror
