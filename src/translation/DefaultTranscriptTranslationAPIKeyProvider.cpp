/*
 * Works through the candidate keys in order and gives back the first one that still has text after
 * trimming. Loading asks the key store and hands over to the fallback lookup, which can also be
 * called alone and uses just the values fixed at construction.
 */
#include "translation/DefaultTranscriptTranslationAPIKeyProvider.h"

#include "translation/TranslationAPIKeyStoring.h"

namespace rezuror {

DefaultTranscriptTranslationAPIKeyProvider::DefaultTranscriptTranslationAPIKeyProvider(
    TranslationAPIKeyStoring& keyStore, QHash<QString, QString> environment,
    bool isDevelopmentBuild, QString compiledFallbackAPIKey)
    : keyStore_(keyStore), environment_(std::move(environment)),
      isDevelopmentBuild_(isDevelopmentBuild),
      compiledFallbackAPIKey_(std::move(compiledFallbackAPIKey))
{
}

std::optional<QString> DefaultTranscriptTranslationAPIKeyProvider::loadAPIKey() const
{
    if (const auto saved = keyStore_.loadTranslationAPIKey()) {
        const QString key = saved->trimmed();
        if (!key.isEmpty()) {
            return key;
        }
    }
    return fallbackAPIKey();
}

std::optional<QString> DefaultTranscriptTranslationAPIKeyProvider::fallbackAPIKey() const
{
    if (!isDevelopmentBuild_) {
        return std::nullopt;
    }
    if (const QString compiled = compiledFallbackAPIKey_.trimmed(); !compiled.isEmpty()) {
        return compiled;
    }
    // An unset variable comes out of the hash as an empty string, so unset and blank both end in
    // no key.
    if (const QString fromEnvironment = environment_.value(environmentVariable).trimmed();
        !fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    return std::nullopt;
}

} // namespace rezuror
