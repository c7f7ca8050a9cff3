#include "translation/KeyringTranslationAPIKeyStore.h"

#include "platform/keyring/KeyringStore.h"

#include <QStringDecoder>

namespace rezuror {

KeyringTranslationAPIKeyStore::KeyringTranslationAPIKeyStore(platform::KeyringStore& keychain,
                                                               QString keychainService)
    : keychain_(keychain), keychainService_(std::move(keychainService))
{
}

std::optional<QString> KeyringTranslationAPIKeyStore::loadTranslationAPIKey()
{
    const auto read = keychain_.readPassword(keychainService_, keychainAccount);
    if (!read || !*read) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(**read);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    const QString key = text.trimmed();
    if (key.isEmpty()) {
        return std::nullopt;
    }
    return key;
}

void KeyringTranslationAPIKeyStore::saveTranslationAPIKey(const QString& key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        removeTranslationAPIKey();
        return;
    }
    // A refused save leaves the previous item; the caller's read-back tells.
    (void)keychain_.savePassword(keychainService_, keychainAccount, trimmed.toUtf8());
}

void KeyringTranslationAPIKeyStore::removeTranslationAPIKey()
{
    (void)keychain_.deletePassword(keychainService_, keychainAccount);
}

} // namespace rezuror
