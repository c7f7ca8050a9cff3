#pragma once

#include "platform/keychain/KeychainStore.h"

namespace rezuror::platform {

// Generic passwords in the desktop's Secret Service (gnome-keyring, KWallet's bridge, …)
// through libsecret, in the default collection. Items carry the attributes "service" and
// "account" under the schema "com.rezuror.GenericPassword".
//
// A missing Secret Service or a locked keyring makes every call fail with that reason;
// nothing is ever kept outside the keyring instead. Calls block the calling thread for the
// duration of one D-Bus round trip.
class SecretServiceKeychain : public KeychainStore {
public:
    std::expected<std::optional<QByteArray>, KeychainError> readPassword(const QString& service,
                                                                         const QString& account) override;
    std::expected<void, KeychainError> savePassword(const QString& service, const QString& account,
                                                    const QByteArray& secret) override;
    std::expected<void, KeychainError> deletePassword(const QString& service, const QString& account) override;
};

} // namespace rezuror::platform
