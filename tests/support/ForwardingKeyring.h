#pragma once

#include "platform/keyring/KeyringStore.h"

namespace rezuror::test {

// A keyring that hands every call to the one it wraps: tests that count or watch some of the
// calls override those and leave the rest to this.
class ForwardingKeyring : public platform::KeyringStore {
public:
    explicit ForwardingKeyring(platform::KeyringStore& inner) : inner_(inner) {}

    std::expected<std::optional<QByteArray>, platform::KeyringError>
    readPassword(const QString& service, const QString& account) override
    {
        return inner_.readPassword(service, account);
    }
    std::expected<std::map<platform::KeyringItemName, QByteArray>, platform::KeyringError>
    readPasswords(const std::vector<platform::KeyringItemName>& items) override
    {
        return inner_.readPasswords(items);
    }
    std::expected<void, platform::KeyringError>
    savePassword(const QString& service, const QString& account, const QByteArray& secret) override
    {
        return inner_.savePassword(service, account, secret);
    }
    std::expected<void, platform::KeyringError> deletePassword(const QString& service,
                                                               const QString& account) override
    {
        return inner_.deletePassword(service, account);
    }

private:
    platform::KeyringStore& inner_;
};

} // namespace rezuror::test
