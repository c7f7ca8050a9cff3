#pragma once

#include "models/DictationModelCatalogProviding.h"
#include "models/ModelDownloading.h"

#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <map>
#include <optional>

namespace rezuror {

// What every download copies: the TLS settings (certificate checks stay on; tests add their
// own authority here; none is the toolkit's default, taken when a download starts, so that
// the TLS library is not loaded before one does), how long a transfer may stall, and where
// its temporary files go.
struct ModelDownloadSessionConfiguration {
    std::optional<QSslConfiguration> sslConfiguration;
    std::chrono::milliseconds idleTimeout = std::chrono::hours(8);
    // Empty: the partial-download folder of the models in the user's Application Support
    // folder. Give the model store's `partialDownloadsDirectoryURL()` when the store has
    // another base. A model is too large for the runtime folder, which is often in memory.
    QString temporaryDirectory;
};

// Streams a catalogue model over HTTPS into "rezuror-download-<UUID>.tmp", then hands it over
// as "rezuror-<UUID>-<id>.bin" in the same folder. Each download has its own network session.
// Redirects are followed only to HTTPS; plain HTTP is accepted only for a loopback address
// given as the download address itself. No temporary file outlives a failed or cancelled
// download.
class URLSessionModelDownloader final : public ModelDownloading {
public:
    explicit URLSessionModelDownloader(const DictationModelCatalogProviding& modelCatalog,
                                       ModelDownloadSessionConfiguration session = {});

    std::shared_ptr<ModelDownloadTask>
    downloadModel(const QString& id, ModelDownloadProgressHandler onProgress,
                  ModelDownloadCompletionHandler onCompletion) override;

private:
    std::map<QString, DictationModelOption> modelsByID_;
    ModelDownloadSessionConfiguration session_;
};

} // namespace rezuror
