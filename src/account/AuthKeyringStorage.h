#pragma once

#include "account/AuthLocalStorage.h"

#include <QMutex>

#include <map>
#include <memory>

namespace rezuror {

namespace platform {
class KeyringStore;
}

// The PKCE code verifiers of sign-ins in flight. They are held in this process's memory
// only: a verifier is worth nothing after its sign-in, and on disk it would let another
// program finish an intercepted sign-in.
class AuthPKCECodeVerifierStore {
public:
    std::optional<QByteArray> retrieve(const QString& key) const;
    void store(const QString& key, const QByteArray& value);
    void remove(const QString& key);
    std::size_t count() const;

private:
    mutable QMutex mutex_;
    std::map<QString, QByteArray> verifiers_;
};

// The auth client's storage: session items as keyring secrets (service `service`, account
// = the client's key), never a file; keys ending in "-code-verifier" go to the verifier
// store and never into the keyring.
class AuthKeyringStorage final : public AuthLocalStorage {
public:
    static inline const QString codeVerifierSuffix = QStringLiteral("-code-verifier");

    AuthKeyringStorage(QString service, std::shared_ptr<platform::KeyringStore> keychain,
                        std::shared_ptr<AuthPKCECodeVerifierStore> pkceCodeVerifierStore);

    static bool isCodeVerifierKey(const QString& key);

    const QString& service() const { return service_; }
    AuthPKCECodeVerifierStore& pkceCodeVerifierStore() const { return *pkceCodeVerifierStore_; }

    std::expected<void, AuthKeyringError> store(const QString& key,
                                                 const QByteArray& value) override;
    std::optional<QByteArray> retrieve(const QString& key) override;
    void remove(const QString& key) override;

private:
    QString service_;
    std::shared_ptr<platform::KeyringStore> keychain_;
    std::shared_ptr<AuthPKCECodeVerifierStore> pkceCodeVerifierStore_;
};

} // namespace rezuror
