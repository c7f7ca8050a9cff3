#pragma once

#include <QString>

namespace rezuror {

// A session item that no keyring accepted.
struct AuthKeychainError {
    enum class Kind { saveFailed };
    Kind kind = Kind::saveFailed;
    QString detail; // the keyring's reason, for the log

    bool operator==(const AuthKeychainError&) const = default;
    QString description() const;
};

} // namespace rezuror
