/*
 * Reads a list of names one at a time through the virtual readPassword and stops at the first
 * error, dropping what was already read.
 */
#include "platform/keyring/KeyringStore.h"

namespace rezuror::platform {

KeyringStore::~KeyringStore() = default;

std::expected<std::map<KeyringItemName, QByteArray>, KeyringError>
KeyringStore::readPasswords(const std::vector<KeyringItemName>& items)
{
    std::map<KeyringItemName, QByteArray> found;
    for (const KeyringItemName& item : items) {
        auto secret = readPassword(item.service, item.account);
        if (!secret) {
            return std::unexpected(secret.error());
        }
        // An absent item is a success without a value and gets no entry.
        if (secret->has_value()) {
            found.insert_or_assign(item, std::move(**secret));
        }
    }
    return found;
}

} // namespace rezuror::platform
