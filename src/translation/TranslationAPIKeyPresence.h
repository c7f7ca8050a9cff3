#pragma once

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
};

} // namespace rezuror
