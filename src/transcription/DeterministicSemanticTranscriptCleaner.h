#pragma once

#include "transcription/SemanticTranscriptCleaning.h"

namespace rezuror {

// Rule-based clean-up: collapses whitespace, capitalises sentence starts (leaving e-mail and
// web addresses, numbers and words like "iPhone" alone), drops dangling separators at the
// end, and ends every sentence with "." or, after a question word, "?". Unpunctuated runs are
// cut at discourse words ("then", "however", ...) and every 40 words. Words are never
// removed, added or reordered. Stateless; safe from any thread.
class DeterministicSemanticTranscriptCleaner final : public SemanticTranscriptCleaning {
public:
    QString clean(const QString& transcript, SemanticCleanupProfile profile) const override;
};

} // namespace rezuror
