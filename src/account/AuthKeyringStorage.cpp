/*
 * Routes each item by its key: code verifiers go to a mutex-guarded map in memory, everything else
 * to the keyring under one service name. Storing, retrieving and removing share the same suffix
 * test, so an item is looked for where it was put. The map sits behind a shared pointer and can
 * outlive the storage object if another owner holds it.
 */
#include "account/AuthKeyringStorage.h"

#include "platform/keyring/KeyringStore.h"

#include <QMutexLocker>

namespace rezuror {

AuthLocalStorage::~AuthLocalStorage() = default;

QString AuthKeyringError::description() const
{
    QString text = QStringLiteral("The sign-in session could not be saved in the keyring.");
    if (!detail.isEmpty())
        text += QLatin1Char(' ') + detail;
    return text;
}

// The value is copied out while the lock is held, so the caller's bytes stay valid if another
// thread then replaces or erases the entry.
std::optional<QByteArray> AuthPKCECodeVerifierStore::retrieve(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    const auto found = verifiers_.find(key);
    if (found == verifiers_.end())
        return std::nullopt;
    return found->second;
}

void AuthPKCECodeVerifierStore::store(const QString& key, const QByteArray& value)
{
    QMutexLocker lock(&mutex_);
    verifiers_[key] = value;
}

void AuthPKCECodeVerifierStore::remove(const QString& key)
{
    QMutexLocker lock(&mutex_);
    verifiers_.erase(key);
}

std::size_t AuthPKCECodeVerifierStore::count() const
{
    QMutexLocker lock(&mutex_);
    return verifiers_.size();
}

AuthKeyringStorage::AuthKeyringStorage(
    QString service, std::shared_ptr<platform::KeyringStore> keychain,
    std::shared_ptr<AuthPKCECodeVerifierStore> pkceCodeVerifierStore)
    : service_(std::move(service)), keychain_(std::move(keychain)),
      pkceCodeVerifierStore_(std::move(pkceCodeVerifierStore))
{
}

bool AuthKeyringStorage::isCodeVerifierKey(const QString& key)
{
    return key.endsWith(codeVerifierSuffix, Qt::CaseSensitive);
}

std::expected<void, AuthKeyringError> AuthKeyringStorage::store(const QString& key,
                                                                  const QByteArray& value)
{
    if (isCodeVerifierKey(key)) {
        pkceCodeVerifierStore_->store(key, value);
        // A verifier never stays in the keyring, even one an older build put there.
        (void)keychain_->deletePassword(service_, key);
        // Success does not depend on the keyring deletion, whose result is dropped: the verifier
        // is already in memory.
        return {};
    }
    if (auto saved = keychain_->savePassword(service_, key, value); !saved) {
        return std::unexpected(
            AuthKeyringError{AuthKeyringError::Kind::saveFailed, saved.error().description()});
    }
    return {};
}

std::optional<QByteArray> AuthKeyringStorage::retrieve(const QString& key)
{
    if (isCodeVerifierKey(key))
        return pkceCodeVerifierStore_->retrieve(key);
    auto read = keychain_->readPassword(service_, key);
    // A failed read comes out as nullopt with its error dropped, so the caller cannot tell why
    // there is no value.
    if (!read)
        return std::nullopt;
    return *read;
}

void AuthKeyringStorage::remove(const QString& key)
{
    // A verifier key is cleared from both places, since the keyring deletion runs for every key;
    // its failure goes unreported.
    if (isCodeVerifierKey(key))
        pkceCodeVerifierStore_->remove(key);
    (void)keychain_->deletePassword(service_, key);
}

} // namespace rezuror
