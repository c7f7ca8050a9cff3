#pragma once

#include "transcription/AudioFileError.h"
#include "transcription/LiveTranslationMode.h"
#include "transcription/WhisperModelTranscriptionError.h"

#include <QString>

#include <expected>
#include <optional>
#include <variant>

namespace rezuror {

// The engine's own errors, or the audio file reader's when the recording cannot be read.
using LocalTranscriptionFailure = std::variant<WhisperModelTranscriptionError, AudioFileError>;

QString description(const LocalTranscriptionFailure& failure);

// Turns a recording file into text with a downloaded Whisper model. Blocking: callers run
// it off the GUI thread.
class WhisperModelTranscribing {
public:
    virtual ~WhisperModelTranscribing() = default;

    // The trimmed transcript. The recording is neither changed nor deleted.
    // `dictationLanguageCode`: "en", "ko", or absent for automatic detection; used when
    // translation is off (the translation source decides otherwise).
    virtual std::expected<QString, LocalTranscriptionFailure>
    transcribe(const QString& recordingPath, const QString& modelFilePath,
               const LiveTranslationMode& liveTranslationMode,
               const std::optional<QString>& dictationLanguageCode) = 0;
};

} // namespace rezuror
