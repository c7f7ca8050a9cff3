#pragma once

#include <QString>

namespace rezuror {

// The on-device engine's errors. The audio converters of the cloud and meeting routes
// report their failures as `audioConversionFailed` too.
struct WhisperModelTranscriptionError {
    enum class Kind {
        modelFileMissing,
        audioConversionFailed,
        transcriptionFailed,
        runtimeUnavailable,
        missingTranscriptionOutput,
        emptyTranscript,
    };

    Kind kind = Kind::transcriptionFailed;
    QString detail; // the path of modelFileMissing, the details of the two failures

    static WhisperModelTranscriptionError modelFileMissing(QString path)
    {
        return {Kind::modelFileMissing, std::move(path)};
    }
    static WhisperModelTranscriptionError audioConversionFailed(QString details)
    {
        return {Kind::audioConversionFailed, std::move(details)};
    }
    static WhisperModelTranscriptionError transcriptionFailed(QString details)
    {
        return {Kind::transcriptionFailed, std::move(details)};
    }
    static WhisperModelTranscriptionError runtimeUnavailable()
    {
        return {Kind::runtimeUnavailable, {}};
    }
    static WhisperModelTranscriptionError missingTranscriptionOutput()
    {
        return {Kind::missingTranscriptionOutput, {}};
    }
    static WhisperModelTranscriptionError emptyTranscript() { return {Kind::emptyTranscript, {}}; }

    // The user-facing sentence.
    QString description() const;
    // The code this error is logged under in the local-transcription signal.
    QString signalErrorCode() const;

    friend bool operator==(const WhisperModelTranscriptionError&,
                           const WhisperModelTranscriptionError&) = default;
};

} // namespace rezuror
