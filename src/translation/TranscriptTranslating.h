#pragma once

#include "cloud/URLLoadingError.h"
#include "transcription/LiveTranslationLanguage.h"
#include "translation/TranscriptTranslationError.h"

#include <QString>

#include <expected>
#include <optional>
#include <variant>

namespace rezuror {

using TranscriptTranslationFailure = std::variant<TranscriptTranslationError, URLLoadingError>;

// The sentence shown for a failure. A transport failure shows its fixed sentence only: the
// network layer's own words may name the address.
inline QString translationFailureDescription(const TranscriptTranslationFailure& failure)
{
    if (const auto* error = std::get_if<TranscriptTranslationError>(&failure)) {
        return error->description();
    }
    return URLLoadingError::fixedMessage(std::get<URLLoadingError>(failure).code);
}

// Translates a transcript. Blocking: callers run it off the GUI thread.
class TranscriptTranslating {
public:
    virtual ~TranscriptTranslating() = default;
    // `sourceLanguageCode` absent or blank: the service detects the language.
    virtual std::expected<QString, TranscriptTranslationFailure>
    translate(const QString& transcript, const QString& apiKey,
              const std::optional<QString>& sourceLanguageCode,
              LiveTranslationLanguage targetLanguage) = 0;
};

// No translation service: every translation fails as the service would without a key.
class NoOpTranscriptTranslator final : public TranscriptTranslating {
public:
    std::expected<QString, TranscriptTranslationFailure> translate(const QString&, const QString&,
                                                                   const std::optional<QString>&,
                                                                   LiveTranslationLanguage) override
    {
        return std::unexpected(
            TranscriptTranslationFailure(TranscriptTranslationError::missingAPIKey()));
    }
};

} // namespace rezuror
