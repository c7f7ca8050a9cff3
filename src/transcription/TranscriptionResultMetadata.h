#pragma once

#include "transcription/TranscriptionFailureKind.h"
#include "transcription/TranscriptionFallbackTier.h"
#include "transcription/TranscriptionResultSource.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace rezuror {

// What a job result says about its road: the utterance, where the text came from, the
// fallback tier, and every failure or warning met on the way.
class TranscriptionResultMetadata {
public:
    // Runs of equal adjacent kinds in `kinds` collapse to one entry; equal kinds that are
    // not adjacent are all kept.
    TranscriptionResultMetadata(QUuid utteranceID, TranscriptionResultSource source,
                                TranscriptionFallbackTier fallbackTier,
                                const std::vector<TranscriptionFailureKind>& kinds = {});

    QUuid utteranceID() const { return utteranceID_; }
    TranscriptionResultSource source() const { return source_; }
    TranscriptionFallbackTier fallbackTier() const { return fallbackTier_; }
    // The last of `failureKinds`, absent when there is none.
    std::optional<TranscriptionFailureKind> failureKind() const;
    const std::vector<TranscriptionFailureKind>& failureKinds() const { return failureKinds_; }

    friend bool operator==(const TranscriptionResultMetadata&,
                           const TranscriptionResultMetadata&) = default;

private:
    QUuid utteranceID_;
    TranscriptionResultSource source_;
    TranscriptionFallbackTier fallbackTier_;
    std::vector<TranscriptionFailureKind> failureKinds_;
};

} // namespace rezuror
