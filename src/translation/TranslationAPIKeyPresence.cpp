#include "translation/TranslationAPIKeyPresence.h"

#include "translation/TranscriptTranslationAPIKeyProviding.h"
#include "translation/TranslationAPIKeyStoring.h"

namespace rezuror {

TranslationAPIKeyPresence
TranslationAPIKeyPresence::read(TranslationAPIKeyStoring& store,
                                const TranscriptTranslationAPIKeyProviding& provider)
{
    return of(store.loadTranslationAPIKey().has_value(),
              [&provider] { return provider.loadAPIKey().has_value(); });
}

TranslationAPIKeyPresence TranslationAPIKeyPresence::of(bool saved,
                                                        const std::function<bool()>& hasFallback)
{
    TranslationAPIKeyPresence presence;
    presence.saved = saved;
    presence.fallback = !saved && hasFallback();
    return presence;
}

} // namespace rezuror
