#pragma once

#include "platform/keyring/KeyringError.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace rezuror::platform {

// Generic-password items: a secret identified by a service name and an account. Secrets
// are never written anywhere else: when the store cannot take one, the save fails.
class KeyringStore {
public:
    virtual ~KeyringStore();

    // No value when no item exists.
    virtual std::expected<std::optional<QByteArray>, KeyringError> readPassword(const QString& service,
                                                                                 const QString& account) = 0;
    // Adds the item, or replaces the secret of an existing one.
    virtual std::expected<void, KeyringError> savePassword(const QString& service, const QString& account,
                                                            const QByteArray& secret) = 0;
    // Deleting an item that does not exist succeeds.
    virtual std::expected<void, KeyringError> deletePassword(const QString& service,
                                                              const QString& account) = 0;
};

} // namespace rezuror::platform
