/*
 * Describes why a translation failed as a small comparable value: a kind, plus free text for the
 * one kind that needs it. The factory functions pair the two correctly, and the sentence for the
 * user is built from them on demand.
 */
#pragma once

#include <QString>

namespace rezuror {

// The translation client's own errors; `description` is the user-facing sentence.
struct TranscriptTranslationError {
    enum class Kind {
        translationFailed,
        missingAPIKey,
        invalidResponse,
        emptyTranslation,
    };

    // A default-constructed error therefore reads as an invalid response.
    Kind kind = Kind::invalidResponse;
    QString details; // translationFailed only

    static TranscriptTranslationError translationFailed(QString details)
    {
        return {Kind::translationFailed, std::move(details)};
    }
    static TranscriptTranslationError missingAPIKey() { return {Kind::missingAPIKey, {}}; }
    static TranscriptTranslationError invalidResponse() { return {Kind::invalidResponse, {}}; }
    static TranscriptTranslationError emptyTranslation() { return {Kind::emptyTranslation, {}}; }

    QString description() const
    {
        switch (kind) {
        case Kind::translationFailed:
            // The details are appended as they are, so they should form a sentence: "HTTP 503."
            // gives "Transcript translation failed. HTTP 503."
            return QStringLiteral("Transcript translation failed. ") + details;
        case Kind::missingAPIKey:
            return QStringLiteral("Save a Google Translation API key to translate transcripts.");
        case Kind::invalidResponse:
            return QStringLiteral("Transcript translation failed. Invalid provider response.");
        case Kind::emptyTranslation:
            return QStringLiteral("Transcript translation returned empty output.");
        }
        // Reached just for a value outside the enumerators.
        return {};
    }

    // Details count too, so two failed translations with different messages are unequal.
    friend bool operator==(const TranscriptTranslationError&,
                           const TranscriptTranslationError&) = default;
};

} // namespace rezuror
