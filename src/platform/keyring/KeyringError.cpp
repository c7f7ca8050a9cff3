/*
 * Turns the kind of a keyring error into a sentence for the user; only the failed kind goes on to
 * use the detail.
 */
#include "platform/keyring/KeyringError.h"

namespace rezuror::platform {

QString KeyringError::description() const
{
    switch (kind) {
    case Kind::unavailable:
        return QStringLiteral("No secret storage is available. Start your desktop's keyring and try again.");
    case Kind::locked:
        return QStringLiteral("The keyring is locked. Unlock it and try again.");
    case Kind::notResponding:
        return QStringLiteral("The keyring is not answering. Check that your desktop's keyring is "
                              "running and try again.");
    case Kind::failed:
        // Leaves for the return below, where an empty detail gives the general sentence.
        break;
    }
    return detail.isEmpty() ? QStringLiteral("The keyring could not store the secret.")
                            : QStringLiteral("The keyring reported an error: %1").arg(detail);
}

} // namespace rezuror::platform
