/*
 * Builds the failure trail of a job result without immediate repeats, and reads the latest failure
 * back from its end.
 */
#include "transcription/TranscriptionResultMetadata.h"

namespace rezuror {

TranscriptionResultMetadata::TranscriptionResultMetadata(
    QUuid utteranceID, TranscriptionResultSource source, TranscriptionFallbackTier fallbackTier,
    const std::vector<TranscriptionFailureKind>& kinds)
    : utteranceID_(utteranceID), source_(source), fallbackTier_(fallbackTier)
{
    // Comparing with the last kept entry is enough: A, A, B, A is stored as A, B, A.
    for (TranscriptionFailureKind kind : kinds) {
        if (failureKinds_.empty() || failureKinds_.back() != kind) {
            failureKinds_.push_back(kind);
        }
    }
}

std::optional<TranscriptionFailureKind> TranscriptionResultMetadata::failureKind() const
{
    if (failureKinds_.empty()) {
        return std::nullopt;
    }
    return failureKinds_.back();
}

} // namespace rezuror
