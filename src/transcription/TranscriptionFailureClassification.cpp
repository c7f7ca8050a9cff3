/*
 * Sorts an error of the cloud route into a failure kind and extends a job's list of kinds.
 * cloudFailureKind() chooses by the alternative the variant holds; a provider error goes on to
 * providerFailureKind(), which searches the message text when the transcription itself failed.
 */
#include "transcription/TranscriptionFailureClassification.h"

#include <QRegularExpression>

#include <initializer_list>

namespace rezuror {
namespace {

bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    for (const char* needle : needles) {
        if (text.contains(QLatin1String(needle))) {
            return true;
        }
    }
    return false;
}

// "429" as a number of its own, not inside a longer one such as a request id.
bool mentionsStatus429(const QString& text)
{
    // The lookarounds also hold at the start and end of the text: "http 429:" matches, "14290"
    // does not.
    static const QRegularExpression status(QStringLiteral("(?<![0-9])429(?![0-9])"));
    return status.match(text).hasMatch();
}

TranscriptionFailureKind providerFailureKind(const CloudSpeechToTextError& error)
{
    switch (error.kind) {
    case CloudSpeechToTextError::Kind::transcriptionFailed: {
        // The search is case-sensitive and its needles are lower case, so the details must be
        // lowered first.
        const QString details = error.details.toLower();
        // The order of the tests decides when a message fits several: "403: request timed out"
        // counts as authentication, not as a time-out.
        if (containsAny(details, {"api key", "authentication", "401", "403"})) {
            return TranscriptionFailureKind::cloudAuthentication;
        }
        if (mentionsStatus429(details) || details.contains(QLatin1String("rate limit"))) {
            return TranscriptionFailureKind::cloudRateLimited;
        }
        if (containsAny(details, {"timed out", "timeout"})) {
            return TranscriptionFailureKind::cloudTimeout;
        }
        return TranscriptionFailureKind::cloudProvider;
    }
    case CloudSpeechToTextError::Kind::translationUnavailable:
        return TranscriptionFailureKind::translation;
    case CloudSpeechToTextError::Kind::invalidResponse:
    case CloudSpeechToTextError::Kind::missingTranscript:
    case CloudSpeechToTextError::Kind::emptyTranscript:
        return TranscriptionFailureKind::cloudGeneral;
    }
    // The switch has no default, so a kind without a case of its own ends here.
    return TranscriptionFailureKind::cloudGeneral;
}

} // namespace

TranscriptionFailureKind cloudFailureKind(const CloudRouteError& error)
{
    if (std::holds_alternative<TranscriptTranslationError>(error)) {
        return TranscriptionFailureKind::translation;
    }
    if (const auto* loading = std::get_if<URLLoadingError>(&error)) {
        return loading->code == URLLoadingError::Code::timedOut
                   ? TranscriptionFailureKind::cloudTimeout
                   : TranscriptionFailureKind::cloudGeneral;
    }
    if (const auto* provider = std::get_if<CloudSpeechToTextError>(&error)) {
        return providerFailureKind(*provider);
    }
    // Response decoding errors and OtherCloudRouteError arrive here.
    return TranscriptionFailureKind::cloudGeneral;
}

std::vector<TranscriptionFailureKind>
appendedFailureKind(TranscriptionFailureKind kind, std::vector<TranscriptionFailureKind> kinds)
{
    // Only the last entry is compared, so a kind may come back later: adding cloudTimeout to
    // {cloudTimeout, translation} gives three entries.
    if (kinds.empty() || kinds.back() != kind) {
        kinds.push_back(kind);
    }
    return kinds;
}

} // namespace rezuror
