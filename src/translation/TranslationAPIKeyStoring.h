#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// The user's saved translation key. Synchronous; keyring failures are never raised.
class TranslationAPIKeyStoring {
public:
    virtual ~TranslationAPIKeyStoring() = default;
    // The saved key, trimmed; nothing when there is no item, it is not UTF-8 or it is blank.
    virtual std::optional<QString> loadTranslationAPIKey() = 0;
    // Saves the key trimmed; a key that trims to nothing removes the item instead. A caller
    // that must know whether the save took effect loads the key again.
    virtual void saveTranslationAPIKey(const QString& key) = 0;
    virtual void removeTranslationAPIKey() = 0;
};

} // namespace rezuror
