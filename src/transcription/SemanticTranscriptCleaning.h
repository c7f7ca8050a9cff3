#pragma once

#include "transcription/SemanticCleanupProfile.h"

#include <QString>

namespace rezuror {

// Turns raw dictation text into readable sentences. Cannot fail; text without content
// yields the empty string.
class SemanticTranscriptCleaning {
public:
    virtual ~SemanticTranscriptCleaning() = default;
    virtual QString clean(const QString& transcript, SemanticCleanupProfile profile) const = 0;
};

} // namespace rezuror
