#pragma once

#include "transcription/ExternalCommandExecuting.h"
#include "transcription/WhisperModelTranscriptionError.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <variant>

namespace rezuror {

// Writes a recording as the WAV file cloud uploads need (WAVE, little-endian 16-bit signed
// integer samples at 16000 Hz, one channel) by running sox through an executor.
class WhisperAudioConverter {
public:
    WhisperAudioConverter() = delete;

    static constexpr const char* converterPath = "/usr/bin/sox";

    // A launch failure or time-out of the executor, or `audioConversionFailed` with sox's
    // own messages (`combinedOutput`) when it exits non-zero. The output file is not
    // inspected after a successful exit.
    using Failure = std::variant<ExternalCommandExecutionError, WhisperModelTranscriptionError>;

    static std::expected<void, Failure>
    convertRecordingToWhisperWAV(const QString& recordingPath, const QString& wavPath,
                                 ExternalCommandExecuting& commandExecutor);

    // The exact argument list given to sox.
    static QStringList conversionArguments(const QString& recordingPath, const QString& wavPath);
};

} // namespace rezuror
