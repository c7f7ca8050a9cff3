#pragma once

#include "delivery/SmartInsertionSelectedTextFingerprint.h"
#include "delivery/SmartInsertionSelectionRange.h"
#include "delivery/SmartInsertionTargetClassification.h"
#include "delivery/SmartInsertionTargetIdentity.h"

#include <QString>

#include <optional>

namespace rezuror {

// One reading of the focused element. `prefix` and `suffix` are single characters
// (extended grapheme clusters): the one before and the one after the selection.
struct SmartInsertionTargetSnapshot {
    std::optional<SmartInsertionTargetIdentity> identity;
    SmartInsertionTargetClassification classification =
        SmartInsertionTargetClassification::unclassifiable;
    std::optional<SmartInsertionSelectionRange> selectionRange;
    std::optional<SmartInsertionSelectedTextFingerprint>
        selectedTextFingerprint;                                              // limit 4096 bytes
    std::optional<SmartInsertionSelectedTextFingerprint> documentFingerprint; // limit 1024 bytes
    std::optional<QString> prefix; // absent at the start of the text
    std::optional<QString> suffix; // absent at the end of the text

    // What a capture gives when it found nothing or ran out of time.
    static SmartInsertionTargetSnapshot empty() { return {}; }

    bool isEligibleTextTarget() const;
    // Both eligible, and the same identity, range, fingerprint, prefix and suffix; the
    // document fingerprint is not compared.
    bool revalidationMatches(const SmartInsertionTargetSnapshot& other) const;

    bool operator==(const SmartInsertionTargetSnapshot& other) const;
};

} // namespace rezuror
