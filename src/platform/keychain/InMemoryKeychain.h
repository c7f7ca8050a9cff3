#pragma once

#include "platform/keychain/KeychainStore.h"

#include <QMutex>

#include <map>
#include <utility>

namespace rezuror::platform {

// Secrets in memory, for tests. It can be told to fail like an absent or locked keyring.
class InMemoryKeychain : public KeychainStore {
public:
    std::expected<std::optional<QByteArray>, KeychainError> readPassword(const QString& service,
                                                                         const QString& account) override;
    std::expected<void, KeychainError> savePassword(const QString& service, const QString& account,
                                                    const QByteArray& secret) override;
    std::expected<void, KeychainError> deletePassword(const QString& service, const QString& account) override;

    void failWith(std::optional<KeychainError> error);
    std::size_t itemCount() const;

private:
    mutable QMutex mutex_;
    std::map<std::pair<QString, QString>, QByteArray> items_;
    std::optional<KeychainError> failure_;
};

} // namespace rezuror::platform
