/*
 * Checks Ed25519 signatures with libsodium and builds the byte string that a release signature
 * covers, so the result of signedUpdateMessage is what verifyUpdateSignature takes as data for a
 * release.
 */
#include "platform/updates/UpdateSignatureVerifier.h"

#include <sodium.h>

namespace rezuror::platform {

bool verifyUpdateSignature(const QByteArray& data, const QByteArray& signature,
                           const QByteArray& publicKey)
{
    if (sodium_init() < 0) {
        return false;
    }
    // libsodium takes the signature and key as bare pointers and reads fixed lengths, so a shorter
    // array would be read past its end.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) {
        return false;
    }
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long long>(data.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

QByteArray signedUpdateMessage(const QString& version, const QByteArray& archive)
{
    QByteArray message = version.toUtf8();
    message.reserve(message.size() + 1 + archive.size());
    message.append('\n');
    message.append(archive);
    return message;
}

} // namespace rezuror::platform
