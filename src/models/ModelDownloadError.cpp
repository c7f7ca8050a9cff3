/*
 * Words a download error for its kind, filling in the model id, status code or address where the
 * sentence needs one. The answer depends on `kind` alone, so a field that the kind does not use is
 * ignored.
 */
#include "models/ModelDownloadError.h"

namespace rezuror {

QString ModelDownloadError::description() const
{
    switch (kind) {
    case Kind::unknownModelID:
        return QStringLiteral("Unknown model identifier: %1.").arg(modelID);
    case Kind::missingDownloadURL:
        return QStringLiteral("Model %1 has no download URL configured.").arg(modelID);
    case Kind::invalidHTTPStatus:
        return QStringLiteral("Model download failed with HTTP status %1.").arg(statusCode);
    case Kind::emptyArtifact:
        return QStringLiteral("Model %1 downloaded an empty file.").arg(modelID);
    case Kind::nonHTTPResponse:
        return QStringLiteral("Model download failed because the server response was not HTTP.");
    case Kind::insecureAddress:
        return QStringLiteral("Model download was refused because %1 is not an HTTPS address.")
            .arg(address);
    case Kind::checksumMismatch:
        return QStringLiteral("Model %1 downloaded a file that is not the published model (its "
                              "checksum does not match). Try downloading it again.")
            .arg(modelID);
    }
    // Reached only when `kind` holds a value outside its enumerators. Without a `default` label, a
    // compiler can warn when a new kind has no sentence.
    return {};
}

} // namespace rezuror
