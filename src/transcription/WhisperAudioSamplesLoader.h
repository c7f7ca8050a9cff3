#pragma once

#include "transcription/AudioFileError.h"
#include "transcription/WhisperModelTranscriptionError.h"

#include <QString>

#include <expected>
#include <variant>
#include <vector>

namespace rezuror {

// Reads a whole recording (any container and encoding the audio file reader opens: CAF,
// WAV, FLAC, ...) and converts it in one pass to what whisper.cpp takes: 32-bit float
// samples, 16000 Hz, one channel (channels are averaged).
class WhisperAudioSamplesLoader {
public:
    WhisperAudioSamplesLoader() = delete;

    static constexpr int whisperSampleRate = 16000;

    using Failure = std::variant<WhisperModelTranscriptionError, AudioFileError>;

    // An unreadable file is an `AudioFileError`; a recording without frames is
    // `emptyTranscript`; conversion problems, and recordings too long for 32-bit frame
    // counts, are `audioConversionFailed`.
    static std::expected<std::vector<float>, Failure>
    loadRecordingSamples(const QString& recordingPath);
};

} // namespace rezuror
