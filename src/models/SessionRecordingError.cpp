/*
 * Gives the user-facing sentence for each kind of session error; `details` is appended for
 * speechRecognitionFailed and ignored otherwise.
 */
#include "models/SessionRecordingError.h"

namespace rezuror {

QString SessionRecordingError::description() const
{
    switch (kind) {
    case Kind::speechRecognitionFailed:
        return QStringLiteral("Chunk transcription failed. ") + details;
    case Kind::audioCaptureUnavailable:
        return QStringLiteral("Couldn't start session recording.");
    case Kind::speechRecognizerUnavailable:
        return QStringLiteral("Speech recognition is unavailable.");
    case Kind::speechRecognitionAuthorizationDenied:
        return QStringLiteral(
            "Speech recognition permission is required for session chunk transcription.");
    case Kind::emptyChunkTranscript:
        return QStringLiteral("Chunk transcription returned empty text.");
    }
    // Reached by a value outside the enumerators; without a default case, compilers can warn about
    // a kind that lacks a sentence.
    return {};
}

} // namespace rezuror
