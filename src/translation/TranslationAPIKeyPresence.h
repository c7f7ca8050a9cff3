#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace rezuror {

class TranscriptTranslationAPIKeyProviding;
class TranslationAPIKeyStoring;

// Whether translation has a key: one the user saved, or else the provider's fallback (a
// development build's). Read from the keyring, so it may take a while; safe on any thread
// while the store and the provider live.
struct TranslationAPIKeyPresence {
    bool saved = false;
    bool fallback = false;
    // The key a translation runs with: the saved one, else the fallback.
    std::optional<QString> key;

    static TranslationAPIKeyPresence read(TranslationAPIKeyStoring& store,
                                          const TranscriptTranslationAPIKeyProviding& provider);
    // The rule itself, for a caller that read the saved key already: `fallbackKey` is asked
    // only when no usable key is saved, since its answer then is a fallback's.
    static TranslationAPIKeyPresence of(const std::optional<QString>& savedKey,
                                        const std::function<std::optional<QString>()>& fallbackKey);
};

} // namespace rezuror
