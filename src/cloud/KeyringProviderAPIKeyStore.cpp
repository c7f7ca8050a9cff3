/*
 * Stores one API key per provider in the keyring and moves an older, provider-less key to the
 * provider its prefix suggests. A load looks at the provider's own item first, then at the
 * settings copy, then at the single legacy keyring item where a key waits for its owner. Loading
 * can therefore write and delete as well as read. Whenever a key moves, the new copy is written
 * before the old one is removed, so a failed write loses nothing.
 */
#include "cloud/KeyringProviderAPIKeyStore.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/keyring/KeyringStore.h"

namespace rezuror {

namespace {

// Blank text counts as no key, so callers need to test only for an empty optional.
std::optional<QString> normalizedAPIKey(const std::optional<QString>& key)
{
    if (!key) {
        return std::nullopt;
    }
    QString trimmed = key->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

// Bytes that are not UTF-8 are no key; the next save overwrites them.
std::optional<QString> decodedAPIKey(const QByteArray& bytes)
{
    // fromUtf8 swaps invalid bytes for U+FFFD, so they do not survive the round trip: a lone byte
    // FF comes back as the three bytes EF BF BD and the comparison fails.
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) {
        return std::nullopt;
    }
    return normalizedAPIKey(text);
}

} // namespace

// The provider's raw value is part of the stored name; changing it would leave saved keys
// unreachable.
QString KeyringProviderAPIKeyStore::keychainAccount(CloudSTTProvider provider)
{
    return QStringLiteral("dictation.byo.provider.api.key.") + toRawValue(provider);
}

// Items under this name are only deleted in this class, never read or migrated.
QString KeyringProviderAPIKeyStore::legacyProviderKeyringAccount(CloudSTTProvider provider)
{
    return QStringLiteral("dictation.cloud.api.key.") + toRawValue(provider);
}

CloudSTTProvider KeyringProviderAPIKeyStore::guessedProvider(const QString& legacyAPIKey)
{
    // Groq and OpenAI put a fixed prefix in front of their keys; Deepgram and AssemblyAI do
    // not, and older versions only knew Deepgram without a prefix.
    const QString key = legacyAPIKey.trimmed().toLower();
    // The text is already in lower case, so "GSK_a" matches too. A "gsk_" key does not start with
    // "sk-", so the order of the two checks does not matter.
    if (key.startsWith(QLatin1String("gsk_"))) {
        return CloudSTTProvider::groq;
    }
    if (key.startsWith(QLatin1String("sk-"))) {
        return CloudSTTProvider::openAI;
    }
    // AssemblyAI is never the answer, so no older key is ever taken over on its behalf.
    return CloudSTTProvider::deepgram;
}

KeyringProviderAPIKeyStore::KeyringProviderAPIKeyStore(platform::KeyringStore& keychain,
                                                         platform::UserDefaults& legacyUserDefaults,
                                                         QString keychainService,
                                                         QString legacyKeyringService)
    : keychain_(keychain), legacyUserDefaults_(legacyUserDefaults),
      keychainService_(std::move(keychainService)),
      legacyKeyringService_(std::move(legacyKeyringService))
{
}

std::optional<QString> KeyringProviderAPIKeyStore::readKey(const QString& service,
                                                            const QString& account) const
{
    const auto secret = keychain_.readPassword(service, account);
    // A failed read and a missing item look the same to the caller: both mean no key.
    if (!secret || !secret->has_value()) {
        return std::nullopt;
    }
    return decodedAPIKey(**secret);
}

std::expected<void, platform::KeyringError>
KeyringProviderAPIKeyStore::writeKey(const QString& service, const QString& account,
                                      const QString& key)
{
    return keychain_.savePassword(service, account, key.toUtf8());
}

void KeyringProviderAPIKeyStore::deleteItem(const QString& service, const QString& account)
{
    (void)keychain_.deletePassword(service, account);
}

std::optional<QString> KeyringProviderAPIKeyStore::loadProviderAPIKey(CloudSTTProvider provider)
{
    // A key under the provider's own account wins, and the older places are then left untouched.
    if (auto key = readKey(keychainService_, keychainAccount(provider))) {
        return key;
    }
    return migrateLegacyDefaultsAPIKeyIfNeeded(provider);
}

// Lists every item the batch load looks up, so one keyring read can serve all providers. The
// result of reading exactly these names is what the overload of loadProviderAPIKeys expects.
std::vector<platform::KeyringItemName> KeyringProviderAPIKeyStore::keyringItemNamesReadAtOnce() const
{
    std::vector<platform::KeyringItemName> names;
    for (const CloudSTTProvider provider : allCloudSTTProviders) {
        names.push_back({keychainService_, keychainAccount(provider)});
    }
    names.push_back({legacyKeyringService_, legacySingleKeyringAccount});
    return names;
}

std::map<CloudSTTProvider, std::optional<QString>> KeyringProviderAPIKeyStore::loadProviderAPIKeys()
{
    return loadProviderAPIKeys(keychain_.readPasswords(keyringItemNamesReadAtOnce()));
}

std::map<CloudSTTProvider, std::optional<QString>> KeyringProviderAPIKeyStore::loadProviderAPIKeys(
    const std::expected<std::map<platform::KeyringItemName, QByteArray>, platform::KeyringError>&
        secrets)
{
    const platform::KeyringItemName parkedName{legacyKeyringService_, legacySingleKeyringAccount};
    // Dereferences secrets, so it may be called only when that read succeeded; readIsCurrent
    // guards each use.
    const auto found = [&secrets](const platform::KeyringItemName& name) -> std::optional<QString> {
        const auto item = secrets->find(name);
        return item != secrets->end() ? decodedAPIKey(item->second) : std::nullopt;
    };

    // The same steps as loading each provider in turn, with the keyring's answers taken from
    // the one read while they still hold: a key of the settings that another provider's load
    // parks changes what the keyring holds, so from there on each load reads it again.
    std::map<CloudSTTProvider, std::optional<QString>> keys;
    bool readIsCurrent = secrets.has_value();
    const std::optional<QString> parked = readIsCurrent ? found(parkedName) : std::nullopt;
    for (const CloudSTTProvider provider : allCloudSTTProviders) {
        // Two situations end here. After a failed batch read the providers' own items are not
        // asked for again and only the older places are tried; after a key has moved, the full
        // load runs against the keyring's new content.
        if (!readIsCurrent) {
            keys[provider] = secrets ? loadProviderAPIKey(provider)
                                     : migrateLegacyDefaultsAPIKeyIfNeeded(provider);
            continue;
        }
        if (auto key = found({keychainService_, keychainAccount(provider)})) {
            keys[provider] = key;
            continue;
        }
        // Say the settings hold a "gsk_" key and Deepgram is loaded first: the key gets parked,
        // which makes the parked value read earlier out of date. Groq, loaded later, finds it only
        // by reading the keyring again.
        if (normalizedAPIKey(legacyUserDefaults_.stringValue(legacyDefaultsKey))) {
            readIsCurrent = false;
            keys[provider] = migrateLegacyDefaultsAPIKeyIfNeeded(provider);
            continue;
        }
        legacyUserDefaults_.removeObject(legacyDefaultsKey);
        // The same snapshot can be offered to each provider in turn because guessedProvider names
        // exactly one owner for it.
        keys[provider] = takeOverParkedKeyIfOwned(provider, parked);
    }
    return keys;
}

std::optional<QString>
KeyringProviderAPIKeyStore::migrateLegacyDefaultsAPIKeyIfNeeded(CloudSTTProvider provider)
{
    const auto legacy = normalizedAPIKey(legacyUserDefaults_.stringValue(legacyDefaultsKey));
    // The parked item is considered only when the settings hold no usable key. A blank settings
    // entry is dropped on the way.
    if (!legacy) {
        legacyUserDefaults_.removeObject(legacyDefaultsKey);
        return takeOverParkedKeyIfOwned(provider);
    }
    // The key belongs to someone else, so it is parked for that provider and this one gets
    // nothing.
    if (guessedProvider(*legacy) != provider) {
        parkLegacyDefaultsKey(*legacy);
        return std::nullopt;
    }
    // The settings copy goes only once the keyring holds the key; until then every load
    // tries the take-over again.
    if (writeKey(keychainService_, keychainAccount(provider), *legacy).has_value()) {
        legacyUserDefaults_.removeObject(legacyDefaultsKey);
    }
    // Returned even if the write failed, so the key can be used now while the settings copy stays
    // for the next attempt.
    return legacy;
}

std::optional<QString>
KeyringProviderAPIKeyStore::takeOverParkedKeyIfOwned(CloudSTTProvider provider)
{
    // A key parked by another provider's load waits here for its owner, which takes it over
    // as it would the settings copy; no other provider ever gets it.
    return takeOverParkedKeyIfOwned(provider,
                                    readKey(legacyKeyringService_, legacySingleKeyringAccount));
}

std::optional<QString>
KeyringProviderAPIKeyStore::takeOverParkedKeyIfOwned(CloudSTTProvider provider,
                                                     const std::optional<QString>& parked)
{
    if (!parked || guessedProvider(*parked) != provider) {
        return std::nullopt;
    }
    // The parked item goes only after the owner's copy is written; on failure it stays and the key
    // is still returned.
    if (writeKey(keychainService_, keychainAccount(provider), *parked).has_value()) {
        deleteItem(legacyKeyringService_, legacySingleKeyringAccount);
    }
    return parked;
}

void KeyringProviderAPIKeyStore::removeParkedKeyIfOwned(CloudSTTProvider provider)
{
    const auto parked = readKey(legacyKeyringService_, legacySingleKeyringAccount);
    if (parked && guessedProvider(*parked) == provider) {
        deleteItem(legacyKeyringService_, legacySingleKeyringAccount);
    }
}

void KeyringProviderAPIKeyStore::parkLegacyDefaultsKey(const QString& key)
{
    // If this write fails, the settings entry remains the only copy and must not be removed.
    if (writeKey(legacyKeyringService_, legacySingleKeyringAccount, key).has_value()) {
        legacyUserDefaults_.removeObject(legacyDefaultsKey);
    }
}

void KeyringProviderAPIKeyStore::removeLegacyCloudAPIKeyIfOwned(CloudSTTProvider provider)
{
    // Another provider's key is parked rather than deleted; the provider's own key, or a blank
    // entry, is simply removed.
    const auto legacy = normalizedAPIKey(legacyUserDefaults_.stringValue(legacyDefaultsKey));
    if (legacy && guessedProvider(*legacy) != provider) {
        parkLegacyDefaultsKey(*legacy);
        return;
    }
    legacyUserDefaults_.removeObject(legacyDefaultsKey);
}

std::expected<void, platform::KeyringError>
KeyringProviderAPIKeyStore::saveProviderAPIKey(const QString& key, CloudSTTProvider provider)
{
    const QString trimmed = key.trimmed();
    // Saving blank text means removing the key, so an empty item is never written.
    if (trimmed.isEmpty()) {
        removeProviderAPIKey(provider);
        return {};
    }
    if (auto written = writeKey(keychainService_, keychainAccount(provider), trimmed); !written) {
        return written; // a failed save cleans nothing up
    }
    // Older copies are cleared only after the new key is stored. One left behind could be picked
    // up again as soon as the new item is gone.
    deleteItem(legacyKeyringService_, legacyProviderKeyringAccount(provider));
    removeLegacyCloudAPIKeyIfOwned(provider);
    removeParkedKeyIfOwned(provider);
    return {};
}

void KeyringProviderAPIKeyStore::removeProviderAPIKey(CloudSTTProvider provider)
{
    deleteItem(keychainService_, keychainAccount(provider));
    deleteItem(legacyKeyringService_, legacyProviderKeyringAccount(provider));
    // Clearing the provider's own item alone is not enough, since the next load would bring the
    // key back from the settings or the parked item. Removing OpenAI while the settings hold a
    // "gsk_" key parks that key, and the last step leaves it there because its owner is Groq.
    removeLegacyCloudAPIKeyIfOwned(provider);
    removeParkedKeyIfOwned(provider);
}

} // namespace rezuror
