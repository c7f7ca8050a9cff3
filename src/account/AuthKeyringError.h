#pragma once

#include <QString>

namespace rezuror {

// A session item that no keyring accepted.
struct AuthKeyringError {
    enum class Kind { saveFailed };
    Kind kind = Kind::saveFailed;
    QString detail; // the keyring's reason, for the log

    bool operator==(const AuthKeyringError&) const = default;
    QString description() const;
};

} // namespace rezuror
