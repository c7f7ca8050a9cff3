/*
 * Turns an error kind into its sentence for the user.
 */
#include "cloud/CloudSpeechToTextError.h"

namespace rezuror {

QString CloudSpeechToTextError::description() const
{
    switch (kind) {
    case Kind::transcriptionFailed:
        // The details follow the fixed text unchanged, so their wording reaches the user as it is.
        // Kinds without details use a complete sentence of their own.
        return QStringLiteral("Cloud transcription failed. ") + details;
    case Kind::translationUnavailable:
        return QStringLiteral("Korean \u2192 English translation unavailable. ") + details;
    case Kind::invalidResponse:
        return QStringLiteral("Cloud transcription failed. Invalid provider response.");
    case Kind::missingTranscript:
        return QStringLiteral("Cloud transcription finished without transcript output.");
    case Kind::emptyTranscript:
        return QStringLiteral("Couldn't understand audio \u2014 try again.");
    }
    return {};
}

} // namespace rezuror
