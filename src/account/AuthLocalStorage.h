#pragma once

#include "account/AuthKeyringError.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace rezuror {

// Where the auth client keeps its state: the signed-in session and the PKCE verifier of a
// sign-in in flight. The client decides keys and bytes. Calls block (a keyring round trip)
// and may come from any thread, never the GUI thread.
class AuthLocalStorage {
public:
    virtual ~AuthLocalStorage();

    virtual std::expected<void, AuthKeyringError> store(const QString& key,
                                                         const QByteArray& value) = 0;
    // None when nothing is stored or the store cannot be read.
    virtual std::optional<QByteArray> retrieve(const QString& key) = 0;
    virtual void remove(const QString& key) = 0;
};

} // namespace rezuror
