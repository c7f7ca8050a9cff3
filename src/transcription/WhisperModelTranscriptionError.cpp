/*
 * Maps each error kind to two texts: a sentence for the user, which for three kinds includes
 * `detail`, and a fixed code for the log, which leaves `detail` out and so carries no path or
 * engine message.
 */
#include "transcription/WhisperModelTranscriptionError.h"

namespace rezuror {

QString WhisperModelTranscriptionError::description() const
{
    // Without a default label, compilers can warn when a new kind has no case. The return after
    // the switch serves only values outside the enumeration.
    switch (kind) {
    case Kind::modelFileMissing:
        return QStringLiteral("Selected model file is missing at ") + detail +
               QStringLiteral(". Re-download the model in Settings.");
    case Kind::audioConversionFailed:
        return QStringLiteral("Audio conversion failed. ") + detail;
    case Kind::transcriptionFailed:
        return QStringLiteral("Model transcription failed. ") + detail;
    case Kind::runtimeUnavailable:
        return QStringLiteral("Local model runtime unavailable in this build.");
    case Kind::missingTranscriptionOutput:
        return QStringLiteral("Model transcription finished without output.");
    case Kind::emptyTranscript:
        return QStringLiteral("Couldn't understand audio \u2014 try again.");
    }
    return {};
}

QString WhisperModelTranscriptionError::signalErrorCode() const
{
    // A new kind needs its own code here as well, or it is logged as "unknown_error".
    switch (kind) {
    case Kind::modelFileMissing:
        return QStringLiteral("model_file_missing");
    case Kind::audioConversionFailed:
        return QStringLiteral("audio_conversion_failed");
    case Kind::transcriptionFailed:
        return QStringLiteral("transcription_failed");
    case Kind::runtimeUnavailable:
        return QStringLiteral("runtime_unavailable");
    case Kind::missingTranscriptionOutput:
        return QStringLiteral("missing_transcription_output");
    case Kind::emptyTranscript:
        return QStringLiteral("empty_transcript");
    }
    return QStringLiteral("unknown_error");
}

} // namespace rezuror
