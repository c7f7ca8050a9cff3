#pragma once

#include "delivery/SmartInsertionDeadline.h"
#include "delivery/SmartInsertionSelectedTextFingerprint.h"
#include "delivery/SmartInsertionTargetIdentity.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <stop_token>

namespace rezuror {

// Why an observation ended without a correction.
enum class EditFeedbackObservationStopReason {
    expired,
    cancelled,
    busy,
    focusChanged,
    documentChanged,
    cursorChanged,
    protectedContent,
    unavailable,
};

// The case name.
QString toRawValue(EditFeedbackObservationStopReason reason);

// The text read back where a transcript was inserted, or why there is none.
struct EditFeedbackObservationResult {
    std::optional<QString> correction;
    EditFeedbackObservationStopReason stopReason = EditFeedbackObservationStopReason::expired;

    static EditFeedbackObservationResult corrected(const QString& text) { return {text, {}}; }
    static EditFeedbackObservationResult stopped(EditFeedbackObservationStopReason reason)
    {
        return {std::nullopt, reason};
    }
    bool operator==(const EditFeedbackObservationResult& other) const
    {
        return correction == other.correction && (correction || stopReason == other.stopReason);
    }
};

// One watch of an inserted text, filled at delivery.
struct EditFeedbackObservationRequest {
    static constexpr qsizetype maximumInsertedLength = 128; // UTF-16 code units

    QUuid id;
    QString insertedText;          // at most 128 UTF-16 units
    qint64 insertedRangeStart = 0; // UTF-16 index where the insertion began
    qint64 expectedLength = 0;     // UTF-16 length of the inserted text
    SmartInsertionTargetIdentity targetIdentity;
    QString appIdentifier;
    SmartInsertionSelectedTextFingerprint fingerprint;         // of the inserted text, 4096 bytes
    SmartInsertionSelectedTextFingerprint documentFingerprint; // captured at the press
    SmartInsertionDeadlinePoint expiry;

    // The longest prefix of whole characters (extended grapheme clusters) that fits into
    // 128 UTF-16 units.
    static QString boundedText(const QString& text);

    // The text fits, the lengths, identity and fingerprints agree, and the document is known.
    bool isValid() const;
};

// Watches an inserted text once. `observe` blocks for the delay and the read: call it off
// the GUI thread. A stop requested through the token ends the wait at once.
class EditFeedbackObserving {
public:
    virtual ~EditFeedbackObserving();
    virtual EditFeedbackObservationResult observe(const EditFeedbackObservationRequest& request,
                                                  std::stop_token stopToken) = 0;
};

} // namespace rezuror
