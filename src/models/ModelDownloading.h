#pragma once

#include "cloud/URLLoadingError.h"
#include "models/DownloadedModelArtifact.h"
#include "models/ModelDownloadError.h"
#include "models/ModelDownloadProgress.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <variant>

namespace rezuror {

// The download was cancelled (by its task, or by the network layer's own cancellation).
struct ModelDownloadCancelled {
    friend bool operator==(const ModelDownloadCancelled&, const ModelDownloadCancelled&) = default;
};

// A local file operation of the download failed (temporary file, move, size).
struct ModelDownloadFileError {
    QString message;
    friend bool operator==(const ModelDownloadFileError&, const ModelDownloadFileError&) = default;
};

using ModelDownloadFailure = std::variant<ModelDownloadError, ModelDownloadCancelled,
                                          URLLoadingError, ModelDownloadFileError>;
using ModelDownloadResult = std::expected<DownloadedModelArtifact, ModelDownloadFailure>;

bool isCancellation(const ModelDownloadFailure& failure);
// For logs and diagnostics; the interface shows its own sentence for a failed download.
QString description(const ModelDownloadFailure& failure);

// One running download. Cancelling is idempotent and does nothing once it has finished.
class ModelDownloadTask {
public:
    virtual ~ModelDownloadTask() = default;
    virtual void cancel() = 0;
    virtual bool isFinished() const = 0;
};

using ModelDownloadProgressHandler = std::function<void(const ModelDownloadProgress&)>;
using ModelDownloadCompletionHandler = std::function<void(ModelDownloadResult)>;

// Fetches a catalogue model into a temporary file. Call on the GUI thread. Progress and the
// completion arrive on that thread's event loop; the completion comes exactly once, never
// from inside `downloadModel`, and a successful artifact's file then belongs to the caller.
class ModelDownloading {
public:
    virtual ~ModelDownloading() = default;
    virtual std::shared_ptr<ModelDownloadTask>
    downloadModel(const QString& id, ModelDownloadProgressHandler onProgress,
                  ModelDownloadCompletionHandler onCompletion) = 0;
};

} // namespace rezuror
