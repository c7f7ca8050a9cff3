#pragma once

#include <QByteArray>

namespace rezuror::platform {

// Ed25519 detached signatures (libsodium). The public key is the raw 32 bytes; the
// signature the raw 64 bytes. Anything of the wrong size does not verify.
bool verifyUpdateSignature(const QByteArray& data, const QByteArray& signature,
                           const QByteArray& publicKey);

} // namespace rezuror::platform
