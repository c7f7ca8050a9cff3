#pragma once

#include <QString>

namespace rezuror {

// Errors of session recording and of its default chunk transcriber, with the sentences the
// user sees. Kept beside the chunk-transcriber contract so that every transcriber can
// report them.
struct SessionRecordingError {
    enum class Kind {
        speechRecognitionFailed,
        audioCaptureUnavailable,
        speechRecognizerUnavailable,
        speechRecognitionAuthorizationDenied,
        emptyChunkTranscript,
    };

    Kind kind = Kind::audioCaptureUnavailable;
    QString details; // for speechRecognitionFailed

    static SessionRecordingError speechRecognitionFailed(QString details)
    {
        return {Kind::speechRecognitionFailed, std::move(details)};
    }
    static SessionRecordingError of(Kind kind) { return {kind, {}}; }

    bool operator==(const SessionRecordingError&) const = default;
    QString description() const;
};

} // namespace rezuror
