#pragma once

#include "platform/keyring/KeyringStore.h"
#include "translation/TranslationAPIKeyStoring.h"

namespace rezuror {

// The translation key in one Secret Service item (service `keychainService`, account
// "dictation.translation.api.key.google"), the trimmed key as UTF-8. Nothing else keeps it:
// when the keyring refuses a save, the key is simply not saved. Nothing here logs a key.
class KeyringTranslationAPIKeyStore final : public TranslationAPIKeyStoring {
public:
    // The base name; the composition root appends the channel's suffix.
    static inline const QString defaultKeyringBaseService =
        QStringLiteral("com.rezuror.translation.api.key");
    static inline const QString keychainAccount =
        QStringLiteral("dictation.translation.api.key.google");

    KeyringTranslationAPIKeyStore(platform::KeyringStore& keychain, QString keychainService);

    std::optional<QString> loadTranslationAPIKey() override;
    // The item, and the key as loadTranslationAPIKey gives it from a read of it (among
    // others) the caller made: a start-up reads other stores' items in the same pass.
    platform::KeyringItemName keyringItemName() const;
    std::optional<QString> translationAPIKey(
        const std::expected<std::map<platform::KeyringItemName, QByteArray>, platform::KeyringError>&
            secrets) const;
    void saveTranslationAPIKey(const QString& key) override;
    void removeTranslationAPIKey() override;

    const QString& keychainService() const { return keychainService_; }

private:
    platform::KeyringStore& keychain_;
    const QString keychainService_;
};

} // namespace rezuror
