/*
 * Keeps the translation key as bytes in one keyring item and turns them back into text on the way
 * out. A direct load and a lookup in secrets the caller has already read go through the same
 * decoding, so both agree on what counts as a key. Failures of the keyring come back as an absent
 * key.
 */
#include "translation/KeyringTranslationAPIKeyStore.h"

#include "platform/keyring/KeyringStore.h"

#include <QStringDecoder>

namespace rezuror {

KeyringTranslationAPIKeyStore::KeyringTranslationAPIKeyStore(platform::KeyringStore& keychain,
                                                               QString keychainService)
    : keychain_(keychain), keychainService_(std::move(keychainService))
{
}

namespace {

std::optional<QString> decodedKey(const QByteArray& secret)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder converts lazily, when its result becomes a QString. hasError() is therefore
    // meaningful after this line, and holding the result with auto would break the check.
    const QString text = decoder.decode(secret);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    const QString key = text.trimmed();
    if (key.isEmpty()) {
        return std::nullopt;
    }
    return key;
}

} // namespace

std::optional<QString> KeyringTranslationAPIKeyStore::loadTranslationAPIKey()
{
    const auto read = keychain_.readPassword(keychainService_, keychainAccount);
    // The outer test catches a failed read, the inner one a read that returned no secret.
    if (!read || !*read) {
        return std::nullopt;
    }
    return decodedKey(**read);
}

platform::KeyringItemName KeyringTranslationAPIKeyStore::keyringItemName() const
{
    return {keychainService_, keychainAccount};
}

std::optional<QString> KeyringTranslationAPIKeyStore::translationAPIKey(
    const std::expected<std::map<platform::KeyringItemName, QByteArray>, platform::KeyringError>&
        secrets) const
{
    if (!secrets) {
        return std::nullopt;
    }
    const auto item = secrets->find(keyringItemName());
    return item != secrets->end() ? decodedKey(item->second) : std::nullopt;
}

void KeyringTranslationAPIKeyStore::saveTranslationAPIKey(const QString& key)
{
    const QString trimmed = key.trimmed();
    // Saving a blank key removes the item, so no empty secret is stored.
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
