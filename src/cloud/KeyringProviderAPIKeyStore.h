#pragma once

#include "cloud/ProviderAPIKeyStoring.h"
#include "platform/keyring/KeyringStore.h"

#include <QString>

#include <vector>

namespace rezuror {

namespace platform {
class UserDefaults;
} // namespace platform

// The user's provider keys, one Secret Service item per provider (service `keychainService`,
// account "dictation.byo.provider.api.key.<provider raw value>"), holding the trimmed key as
// UTF-8. It also takes over, once, the single cloud key older versions kept in the settings
// under "dictation.cloud.api.key", and deletes the older per-provider items. A settings key
// that another provider's load meets first is parked in the keyring until its owner's load
// takes it over: it is neither lost nor handed to a provider it does not belong to.
//
// The store keeps no state: the keyring and the settings hold everything, so it may be used
// from any thread (both collaborators are thread-safe). A failed read counts as no key and a
// failed delete is ignored; a failed save returns the keyring's error. Nothing here logs a
// key.
class KeyringProviderAPIKeyStore final : public ProviderAPIKeyStoring {
public:
    static inline const QString defaultKeyringBaseService =
        QStringLiteral("com.rezuror.byo.provider.api.key");
    static inline const QString legacyKeyringBaseService =
        QStringLiteral("com.rezuror.cloud.api.key");
    static inline const QString legacyDefaultsKey = QStringLiteral("dictation.cloud.api.key");
    // The older single item that receives a legacy settings key of another provider.
    static inline const QString legacySingleKeyringAccount =
        QStringLiteral("dictation.cloud.api.key");

    static QString keychainAccount(CloudSTTProvider provider);
    static QString legacyProviderKeyringAccount(CloudSTTProvider provider);
    // Which provider an old single key belongs to, judged by its prefix.
    static CloudSTTProvider guessedProvider(const QString& legacyAPIKey);

    // The service names are the channel-resolved forms of the two base names.
    KeyringProviderAPIKeyStore(platform::KeyringStore& keychain,
                                platform::UserDefaults& legacyUserDefaults,
                                QString keychainService, QString legacyKeyringService);

    std::optional<QString> loadProviderAPIKey(CloudSTTProvider provider) override;
    // One read of the keyring for all the providers' items and the parked key; only an older
    // key still in the settings, or a keyring that fails the read, takes the one-by-one way.
    std::map<CloudSTTProvider, std::optional<QString>> loadProviderAPIKeys() override;
    // The items that one read takes, and the same load from a read of them (among others)
    // the caller made: a start-up reads other stores' items in the same pass.
    std::vector<platform::KeyringItemName> keyringItemNamesReadAtOnce() const;
    std::map<CloudSTTProvider, std::optional<QString>> loadProviderAPIKeys(
        const std::expected<std::map<platform::KeyringItemName, QByteArray>, platform::KeyringError>&
            secrets);
    std::expected<void, platform::KeyringError>
    saveProviderAPIKey(const QString& key, CloudSTTProvider provider) override;
    void removeProviderAPIKey(CloudSTTProvider provider) override;

private:
    std::optional<QString> readKey(const QString& service, const QString& account) const;
    std::expected<void, platform::KeyringError>
    writeKey(const QString& service, const QString& account, const QString& key);
    void deleteItem(const QString& service, const QString& account);
    std::optional<QString> migrateLegacyDefaultsAPIKeyIfNeeded(CloudSTTProvider provider);
    void removeLegacyCloudAPIKeyIfOwned(CloudSTTProvider provider);
    void parkLegacyDefaultsKey(const QString& key);
    std::optional<QString> takeOverParkedKeyIfOwned(CloudSTTProvider provider);
    std::optional<QString> takeOverParkedKeyIfOwned(CloudSTTProvider provider,
                                                    const std::optional<QString>& parked);
    void removeParkedKeyIfOwned(CloudSTTProvider provider);

    platform::KeyringStore& keychain_;
    platform::UserDefaults& legacyUserDefaults_;
    const QString keychainService_;
    const QString legacyKeyringService_;
};

} // namespace rezuror
