#pragma once

#include "platform/keyring/KeyringError.h"

#include <QByteArray>
#include <QString>

#include <compare>
#include <expected>
#include <map>
#include <optional>
#include <vector>

namespace rezuror::platform {

// The name of one generic-password item.
struct KeyringItemName {
    QString service;
    QString account;

    friend std::strong_ordering operator<=>(const KeyringItemName& left,
                                            const KeyringItemName& right)
    {
        if (const int byService = QString::compare(left.service, right.service); byService != 0)
            return byService <=> 0;
        return QString::compare(left.account, right.account) <=> 0;
    }
    friend bool operator==(const KeyringItemName&, const KeyringItemName&) = default;
};

// Generic-password items: a secret identified by a service name and an account. Secrets
// are never written anywhere else: when the store cannot take one, the save fails.
class KeyringStore {
public:
    virtual ~KeyringStore();

    // The secrets of those of `items` that exist, by name; an item that does not exist is
    // simply absent. Each read reaches the keyring once (the default reads the items one by
    // one), and a failure fails the whole read as readPassword would.
    virtual std::expected<std::map<KeyringItemName, QByteArray>, KeyringError>
    readPasswords(const std::vector<KeyringItemName>& items);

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
