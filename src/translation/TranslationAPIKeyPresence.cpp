/*
 * Reports whether a key is saved, which key would be used and whether it is a fallback, asking for
 * the fallback lazily when the saved key is absent or blank.
 */
#include "translation/TranslationAPIKeyPresence.h"

#include "translation/TranscriptTranslationAPIKeyProviding.h"
#include "translation/TranslationAPIKeyStoring.h"

namespace rezuror {

TranslationAPIKeyPresence
TranslationAPIKeyPresence::read(TranslationAPIKeyStoring& store,
                                const TranscriptTranslationAPIKeyProviding& provider)
{
    return of(store.loadTranslationAPIKey(), [&provider] { return provider.loadAPIKey(); });
}

TranslationAPIKeyPresence
TranslationAPIKeyPresence::of(const std::optional<QString>& savedKey,
                              const std::function<std::optional<QString>()>& fallbackKey)
{
    TranslationAPIKeyPresence presence;
    presence.saved = savedKey.has_value();
    if (const QString trimmed = savedKey.value_or(QString()).trimmed(); !trimmed.isEmpty())
        presence.key = trimmed;
    else
        presence.key = fallbackKey();
    // A saved but blank key keeps this false even when the key came from the fallback call,
    // because saved records presence, not content.
    presence.fallback = !presence.saved && presence.key.has_value();
    return presence;
}

} // namespace rezuror
