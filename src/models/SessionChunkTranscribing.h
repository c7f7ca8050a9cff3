#pragma once

#include "cloud/CloudSpeechToTextTranscribing.h"
#include "models/SessionRecordingError.h"
#include "transcription/ExternalCommandExecutionError.h"
#include "transcription/WhisperModelTranscribing.h"
#include "translation/TranscriptTranslating.h"

#include <QString>

#include <expected>
#include <variant>

namespace rezuror {

using SessionChunkTranscriptionFailure =
    std::variant<LocalTranscriptionFailure, CloudTranscriptionFailure,
                 ExternalCommandExecutionError, TranscriptTranslationFailure, SessionRecordingError>;

QString description(const SessionChunkTranscriptionFailure& failure);

// Turns one finished chunk recording of a session into its piece of transcript (possibly
// empty). Blocking: meeting capture calls it off the GUI thread, once per chunk.
class SessionChunkTranscribing {
public:
    virtual ~SessionChunkTranscribing() = default;
    virtual std::expected<QString, SessionChunkTranscriptionFailure>
    transcribeChunk(const QString& chunkPath) = 0;
};

} // namespace rezuror
