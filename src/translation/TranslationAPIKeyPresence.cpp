#include "translation/TranslationAPIKeyPresence.h"

#include "translation/TranscriptTranslationAPIKeyProviding.h"
#include "translation/TranslationAPIKeyStoring.h"

namespace rezuror {

TranslationAPIKeyPresence
TranslationAPIKeyPresence::read(TranslationAPIKeyStoring& store,
                                const TranscriptTranslationAPIKeyProviding& provider)
{
    TranslationAPIKeyPresence presence;
    presence.saved = store.loadTranslationAPIKey().has_value();
    // The provider is asked only when no key is saved: its answer then is a fallback's.
    presence.fallback = !presence.saved && provider.loadAPIKey().has_value();
    return presence;
}

} // namespace rezuror
