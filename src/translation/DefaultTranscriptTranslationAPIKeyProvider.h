#pragma once

#include "translation/TranscriptTranslationAPIKeyProviding.h"

#include <QHash>
#include <QString>

namespace rezuror {

class TranslationAPIKeyStoring;

// The key every translation uses, read afresh for each one: the saved key; in a development
// build only, then the build's fallback key and then "GOOGLE_TRANSLATION_API" from the
// environment captured at start. A release build never looks past the saved key.
class DefaultTranscriptTranslationAPIKeyProvider final
    : public TranscriptTranslationAPIKeyProviding {
public:
    static inline const QString environmentVariable = QStringLiteral("GOOGLE_TRANSLATION_API");

    DefaultTranscriptTranslationAPIKeyProvider(TranslationAPIKeyStoring& keyStore,
                                               QHash<QString, QString> environment,
                                               bool isDevelopmentBuild,
                                               QString compiledFallbackAPIKey);

    std::optional<QString> loadAPIKey() const override;
    // What loadAPIKey gives when no key is saved; the keyring is not read.
    std::optional<QString> fallbackAPIKey() const;

private:
    TranslationAPIKeyStoring& keyStore_;
    const QHash<QString, QString> environment_;
    const bool isDevelopmentBuild_;
    const QString compiledFallbackAPIKey_;
};

} // namespace rezuror
