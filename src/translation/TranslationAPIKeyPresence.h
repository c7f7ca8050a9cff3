#pragma once

#include <functional>

namespace rezuror {

class TranscriptTranslationAPIKeyProviding;
class TranslationAPIKeyStoring;

// Whether translation has a key: one the user saved, or else the provider's fallback (a
// development build's). Read from the keyring, so it may take a while; safe on any thread
// while the store and the provider live.
struct TranslationAPIKeyPresence {
    bool saved = false;
    bool fallback = false;

    static TranslationAPIKeyPresence read(TranslationAPIKeyStoring& store,
                                          const TranscriptTranslationAPIKeyProviding& provider);
    // The rule itself, for a caller that read the saved key already: `hasFallback` is asked
    // only when no key is saved, since its answer then is a fallback's.
    static TranslationAPIKeyPresence of(bool saved, const std::function<bool()>& hasFallback);
};

} // namespace rezuror
