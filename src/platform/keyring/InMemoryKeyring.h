#pragma once

#include "platform/keyring/KeyringStore.h"

#include <QMutex>

#include <map>
#include <utility>

namespace rezuror::platform {

// Secrets in memory, for tests. It can be told to fail like an absent or locked keyring.
class InMemoryKeyring : public KeyringStore {
public:
    std::expected<std::optional<QByteArray>, KeyringError> readPassword(const QString& service,
                                                                         const QString& account) override;
    std::expected<void, KeyringError> savePassword(const QString& service, const QString& account,
                                                    const QByteArray& secret) override;
    std::expected<void, KeyringError> deletePassword(const QString& service, const QString& account) override;

    void failWith(std::optional<KeyringError> error);
    std::size_t itemCount() const;

private:
    mutable QMutex mutex_;
    std::map<std::pair<QString, QString>, QByteArray> items_;
    std::optional<KeyringError> failure_;
};

} // namespace rezuror::platform
