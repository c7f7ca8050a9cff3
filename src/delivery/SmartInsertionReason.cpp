/*
 * Maps each delivery reason to a fixed string, the counterpart of smartInsertionReasonFromRawValue
 * in the header. The strings are written out by hand instead of being derived from the
 * enumerators, so a new reason needs a case here as well as an entry in allSmartInsertionReasons.
 */
#include "delivery/SmartInsertionReason.h"

namespace rezuror {

// Renaming an enumerator leaves its string as it was, while editing a string changes the value
// that anything holding the old one has to match.
QString toRawValue(SmartInsertionReason reason)
{
    // There is no default label, so compilers that check switches over enums can warn when a
    // reason has no case.
    switch (reason) {
    case SmartInsertionReason::none:
        return QStringLiteral("none");
    case SmartInsertionReason::emptyTranscript:
        return QStringLiteral("emptyTranscript");
    case SmartInsertionReason::missingCapturedTarget:
        return QStringLiteral("missingCapturedTarget");
    case SmartInsertionReason::secureTarget:
        return QStringLiteral("secureTarget");
    case SmartInsertionReason::protectedTarget:
        return QStringLiteral("protectedTarget");
    case SmartInsertionReason::unclassifiableTarget:
        return QStringLiteral("unclassifiableTarget");
    case SmartInsertionReason::incompleteIdentity:
        return QStringLiteral("incompleteIdentity");
    case SmartInsertionReason::targetMismatch:
        return QStringLiteral("targetMismatch");
    case SmartInsertionReason::rangeMismatch:
        return QStringLiteral("rangeMismatch");
    case SmartInsertionReason::fingerprintMismatch:
        return QStringLiteral("fingerprintMismatch");
    case SmartInsertionReason::boundaryMismatch:
        return QStringLiteral("boundaryMismatch");
    case SmartInsertionReason::selectionReplacementFailed:
        return QStringLiteral("selectionReplacementFailed");
    case SmartInsertionReason::selectionReplacementIndeterminate:
        return QStringLiteral("selectionReplacementIndeterminate");
    case SmartInsertionReason::clipboardOnly:
        return QStringLiteral("clipboardOnly");
    case SmartInsertionReason::commandVFailed:
        return QStringLiteral("commandVFailed");
    case SmartInsertionReason::clipboardCopyFailed:
        return QStringLiteral("clipboardCopyFailed");
    case SmartInsertionReason::duplicateDelivery:
        return QStringLiteral("duplicateDelivery");
    case SmartInsertionReason::incompatibleRecommendation:
        return QStringLiteral("incompatibleRecommendation");
    case SmartInsertionReason::captureTimedOut:
        return QStringLiteral("captureTimedOut");
    case SmartInsertionReason::actionTimedOut:
        return QStringLiteral("actionTimedOut");
    }
    // Reached only by a value that matches no case, such as an integer cast to the enum. It then
    // reads the same as a real `none`, so the string alone cannot tell the two apart.
    return QStringLiteral("none");
}

} // namespace rezuror
