#pragma once

#include <QUrl>
#include <QtGlobal>

#include <optional>

namespace rezuror {

// A finished download, handed over for registration. The temporary file belongs to whoever
// holds the artifact; registration copies it and leaves it in place.
struct DownloadedModelArtifact {
    QUrl temporaryFileURL;         // a local file URL
    std::optional<QUrl> sourceURL; // absent for a simulated download
    qint64 byteCount = 0;

    friend bool operator==(const DownloadedModelArtifact&,
                           const DownloadedModelArtifact&) = default;
};

} // namespace rezuror
