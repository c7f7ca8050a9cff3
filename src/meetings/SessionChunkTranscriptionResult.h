#pragma once

#include "meetings/SessionRecordingChunk.h"

#include <QString>

#include <optional>

namespace rezuror {

// The outcome of one chunk's transcription: trimmed, non-empty text, or why there is none.
struct SessionChunkTranscriptionResult {
    SessionRecordingChunk chunk;
    std::optional<QString> transcript;
    std::optional<QString> errorDescription; // only when there is no transcript

    bool operator==(const SessionChunkTranscriptionResult&) const = default;
};

} // namespace rezuror
