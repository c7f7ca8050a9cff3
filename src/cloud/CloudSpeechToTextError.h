#pragma once

#include <QString>

namespace rezuror {

// The one error of every cloud transcriber and live session. The details of
// `transcriptionFailed` carry the provider's own message or the HTTP status unchanged:
// the job scheduler sorts failures by words in them.
struct CloudSpeechToTextError {
    enum class Kind {
        transcriptionFailed,
        translationUnavailable,
        invalidResponse,
        missingTranscript,
        emptyTranscript,
    };

    Kind kind = Kind::invalidResponse;
    QString details; // only for transcriptionFailed and translationUnavailable

    static CloudSpeechToTextError transcriptionFailed(QString details)
    {
        return {Kind::transcriptionFailed, std::move(details)};
    }
    static CloudSpeechToTextError translationUnavailable(QString details)
    {
        return {Kind::translationUnavailable, std::move(details)};
    }
    static CloudSpeechToTextError invalidResponse() { return {Kind::invalidResponse, {}}; }
    static CloudSpeechToTextError missingTranscript() { return {Kind::missingTranscript, {}}; }
    static CloudSpeechToTextError emptyTranscript() { return {Kind::emptyTranscript, {}}; }

    // The user-facing sentence.
    QString description() const;

    friend bool operator==(const CloudSpeechToTextError&, const CloudSpeechToTextError&) = default;
};

} // namespace rezuror
