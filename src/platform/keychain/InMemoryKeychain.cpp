/*
 * Keeps secrets in a map keyed by service and account, with one mutex guarding both the map and
 * the failure set by failWith. While a failure is set, reading, saving and deleting return it
 * before they touch the map, so the stored items outlast it and can be read again once an empty
 * optional clears it.
 */
#include "platform/keychain/InMemoryKeychain.h"

#include <QMutexLocker>

namespace rezuror::platform {

std::expected<std::optional<QByteArray>, KeychainError> InMemoryKeychain::readPassword(const QString& service,
                                                                                       const QString& account)
{
    QMutexLocker lock(&mutex_);
    if (failure_) {
        return std::unexpected(*failure_);
    }
    // An absent item is a success with an empty optional, not an error.
    const auto found = items_.find({service, account});
    if (found == items_.end()) {
        return std::optional<QByteArray>();
    }
    return std::optional<QByteArray>(found->second);
}

std::expected<void, KeychainError> InMemoryKeychain::savePassword(const QString& service, const QString& account,
                                                                  const QByteArray& secret)
{
    QMutexLocker lock(&mutex_);
    if (failure_) {
        return std::unexpected(*failure_);
    }
    items_[{service, account}] = secret;
    return {};
}

std::expected<void, KeychainError> InMemoryKeychain::deletePassword(const QString& service, const QString& account)
{
    QMutexLocker lock(&mutex_);
    if (failure_) {
        return std::unexpected(*failure_);
    }
    // Erasing an absent pair changes nothing and still succeeds.
    items_.erase({service, account});
    return {};
}

void InMemoryKeychain::failWith(std::optional<KeychainError> error)
{
    QMutexLocker lock(&mutex_);
    failure_ = std::move(error);
}

std::size_t InMemoryKeychain::itemCount() const
{
    QMutexLocker lock(&mutex_);
    return items_.size();
}

} // namespace rezuror::platform
