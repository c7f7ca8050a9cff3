#pragma once

#include "cloud/URLLoadingError.h"
#include "transcription/LiveTranslationLanguage.h"
#include "translation/TranscriptTranslationError.h"

#include <QObject>
#include <QString>

#include <expected>
#include <functional>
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

using TranscriptTranslationResult = std::expected<QString, TranscriptTranslationFailure>;

// Translates a transcript.
class TranscriptTranslating {
public:
    virtual ~TranscriptTranslating() = default;
    // Blocking: callers run it off the GUI thread. `sourceLanguageCode` absent or blank: the
    // service detects the language.
    virtual TranscriptTranslationResult translate(const QString& transcript, const QString& apiKey,
                                                  const std::optional<QString>& sourceLanguageCode,
                                                  LiveTranslationLanguage targetLanguage) = 0;
    // The same without blocking, for the GUI thread: the outcome is reported on `context`'s
    // thread after this call has returned, and never once `context` is gone. This default
    // translates at once and reports on the next turn of `context`'s event loop.
    virtual void
    translateInBackground(const QString& transcript, const QString& apiKey,
                          const std::optional<QString>& sourceLanguageCode,
                          LiveTranslationLanguage targetLanguage, QObject* context,
                          std::function<void(const TranscriptTranslationResult&)> completion)
    {
        TranscriptTranslationResult result =
            translate(transcript, apiKey, sourceLanguageCode, targetLanguage);
        QMetaObject::invokeMethod(
            context,
            [completion = std::move(completion), result = std::move(result)] {
                completion(result);
            },
            Qt::QueuedConnection);
    }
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
