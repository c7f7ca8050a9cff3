#pragma once

#include <QByteArray>
#include <QString>

namespace rezuror::platform {

// Ed25519 detached signatures (libsodium). The public key is the raw 32 bytes; the
// signature the raw 64 bytes. Anything of the wrong size does not verify.
bool verifyUpdateSignature(const QByteArray& data, const QByteArray& signature,
                           const QByteArray& publicKey);

// What a release's signature covers: its version, a line feed, then the archive. Signing
// the version with the bytes keeps an old signed archive from being offered as a newer
// release. (A version never holds a line feed: the feed allows only a version pattern.)
QByteArray signedUpdateMessage(const QString& version, const QByteArray& archive);

} // namespace rezuror::platform
