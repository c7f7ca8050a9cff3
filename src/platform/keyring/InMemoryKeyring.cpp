/*
 * Keeps secrets in a map keyed by the pair of service and account, with one mutex guarding both
 * the map and an optional preset error. While that error is set, reads, saves and deletes return a
 * copy of it before they touch the map, so stored items survive and can be reached again once
 * failWith is given no value. itemCount ignores the error.
 */
#include "platform/keyring/InMemoryKeyring.h"

#include <QMutexLocker>

namespace rezuror::platform {

std::expected<std::optional<QByteArray>, KeyringError> InMemoryKeyring::readPassword(const QString& service,
                                                                                       const QString& account)
{
    QMutexLocker lock(&mutex_);
    if (failure_) {
        return std::unexpected(*failure_);
    }
    const auto found = items_.find({service, account});
    if (found == items_.end()) {
        return std::optional<QByteArray>();
    }
    return std::optional<QByteArray>(found->second);
}

std::expected<void, KeyringError> InMemoryKeyring::savePassword(const QString& service, const QString& account,
                                                                  const QByteArray& secret)
{
    QMutexLocker lock(&mutex_);
    if (failure_) {
        return std::unexpected(*failure_);
    }
    items_[{service, account}] = secret;
    return {};
}

std::expected<void, KeyringError> InMemoryKeyring::deletePassword(const QString& service, const QString& account)
{
    QMutexLocker lock(&mutex_);
    if (failure_) {
        return std::unexpected(*failure_);
    }
    // Erasing an absent key does nothing, so the delete still succeeds.
    items_.erase({service, account});
    return {};
}

void InMemoryKeyring::failWith(std::optional<KeyringError> error)
{
    QMutexLocker lock(&mutex_);
    failure_ = std::move(error);
}

std::size_t InMemoryKeyring::itemCount() const
{
    QMutexLocker lock(&mutex_);
    return items_.size();
}

} // namespace rezuror::platform
