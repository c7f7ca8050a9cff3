#pragma once

#include <QString>

namespace rezuror {

// A download refused or failed for a reason of its own (not the network's).
struct ModelDownloadError {
    enum class Kind {
        unknownModelID,
        missingDownloadURL,
        invalidHTTPStatus,
        emptyArtifact,
        nonHTTPResponse,
        insecureAddress,  // the address or a redirect was not HTTPS
        checksumMismatch, // the file is not the one the repository published
    };

    Kind kind = Kind::nonHTTPResponse;
    QString modelID;    // unknownModelID, missingDownloadURL, emptyArtifact, checksumMismatch
    int statusCode = 0; // invalidHTTPStatus
    QString address;    // insecureAddress

    static ModelDownloadError unknownModelID(QString id)
    {
        return {Kind::unknownModelID, std::move(id), 0, {}};
    }
    static ModelDownloadError missingDownloadURL(QString id)
    {
        return {Kind::missingDownloadURL, std::move(id), 0, {}};
    }
    static ModelDownloadError invalidHTTPStatus(int code)
    {
        return {Kind::invalidHTTPStatus, {}, code, {}};
    }
    static ModelDownloadError emptyArtifact(QString id)
    {
        return {Kind::emptyArtifact, std::move(id), 0, {}};
    }
    static ModelDownloadError checksumMismatch(QString id)
    {
        return {Kind::checksumMismatch, std::move(id), 0, {}};
    }
    static ModelDownloadError nonHTTPResponse() { return {Kind::nonHTTPResponse, {}, 0, {}}; }
    static ModelDownloadError insecureAddress(QString address)
    {
        return {Kind::insecureAddress, {}, 0, std::move(address)};
    }

    QString description() const;

    friend bool operator==(const ModelDownloadError&, const ModelDownloadError&) = default;
};

} // namespace rezuror
