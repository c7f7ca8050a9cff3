#pragma once

#include <QUrl>
#include <QtGlobal>

#include <optional>

namespace rezuror {

// A finished download, handed over for registration. The temporary file belongs to whoever
// holds the artifact; registration moves it into the models folder (copying only when it lies
// on another file system), and whoever holds the artifact removes what is left.
struct DownloadedModelArtifact {
    QUrl temporaryFileURL;         // a local file URL
    std::optional<QUrl> sourceURL; // absent for a simulated download
    qint64 byteCount = 0;

    friend bool operator==(const DownloadedModelArtifact&,
                           const DownloadedModelArtifact&) = default;
};

} // namespace rezuror
