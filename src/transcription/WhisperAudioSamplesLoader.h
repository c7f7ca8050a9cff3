#pragma once

#include "transcription/AudioFileError.h"
#include "transcription/WhisperModelTranscriptionError.h"

#include <QString>

#include <chrono>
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
    // Longer than any dictation or meeting chunk; a file that holds more is refused.
    static constexpr std::chrono::seconds maximumRecordingDuration{2 * 60 * 60};
    // The audio file reader's own limit; a header claiming more is damaged.
    static constexpr int maximumChannels = 1024;

    using Failure = std::variant<WhisperModelTranscriptionError, AudioFileError>;

    // An unreadable file is an `AudioFileError`; a recording without frames is
    // `emptyTranscript`; conversion problems, and recordings longer than
    // `maximumRecordingDuration`, are `audioConversionFailed`. Memory follows the samples the
    // file holds, whatever its header claims.
    static std::expected<std::vector<float>, Failure>
    loadRecordingSamples(const QString& recordingPath);
};

} // namespace rezuror
