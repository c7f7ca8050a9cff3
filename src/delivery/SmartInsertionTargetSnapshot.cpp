/*
 * Compares target snapshots in two ways: revalidationMatches asks whether both describe the same
 * usable text target, while operator== compares the recorded fields whatever their state.
 */
#include "delivery/SmartInsertionTargetSnapshot.h"

#include "delivery/GraphemeClusters.h"

namespace rezuror {

bool SmartInsertionTargetSnapshot::isEligibleTextTarget() const
{
    return classification == SmartInsertionTargetClassification::text && identity.has_value() &&
           identity->isComplete() && selectionRange.has_value() && selectionRange->location >= 0 &&
           selectionRange->length >= 0 && selectedTextFingerprint.has_value();
}

// Both sides must be eligible, so an incomplete snapshot does not even match itself. The document
// fingerprint is left out, so a difference there alone does not prevent a match. makePlan makes
// the same comparisons step by step to name a reason, so keep the two in line.
bool SmartInsertionTargetSnapshot::revalidationMatches(
    const SmartInsertionTargetSnapshot& other) const
{
    return isEligibleTextTarget() && other.isEligibleTextTarget() && identity == other.identity &&
           selectionRange == other.selectionRange &&
           selectedTextFingerprint == other.selectedTextFingerprint &&
           sameCharacter(prefix, other.prefix) && sameCharacter(suffix, other.suffix);
}

// Written by hand because prefix and suffix are compared through sameCharacter; a new field has to
// be added here too.
bool SmartInsertionTargetSnapshot::operator==(const SmartInsertionTargetSnapshot& other) const
{
    return identity == other.identity && classification == other.classification &&
           selectionRange == other.selectionRange &&
           selectedTextFingerprint == other.selectedTextFingerprint &&
           documentFingerprint == other.documentFingerprint &&
           sameCharacter(prefix, other.prefix) && sameCharacter(suffix, other.suffix);
}

} // namespace rezuror
