#pragma once

#include <QString>

namespace rezuror::platform {

// Why a secret could not be read, saved or deleted.
struct KeyringError {
    enum class Kind {
        unavailable,   // no Secret Service answers on the session bus
        locked,        // the keyring is locked and cannot be used without the user
        failed,        // the service answered with an error
        notResponding, // the service did not answer within the time-out (a stalled daemon)
    };
    Kind kind = Kind::failed;
    QString detail; // the service's own words, never the secret

    QString description() const;
};

} // namespace rezuror::platform
