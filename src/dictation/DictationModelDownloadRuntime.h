#pragma once

#include "dictation/ModelDownloadProgressSample.h"
#include "models/ModelDownloading.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace rezuror {

class DictationMenuController;
struct ModelDownloadProgress;

// The controller's download of a model: the downloader's task, its number, and the smoothed
// speed of its progress. The model's record and the published download state stay with the
// controller, which owns this part and alone calls it, on the GUI thread.
class DictationModelDownloadRuntime {
public:
    explicit DictationModelDownloadRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    // Publishes the new download and starts it; an earlier task is cancelled first.
    void startDownload(const QString& modelID);
    // Drops the running download: what it still reports is no longer ours.
    void cancelDownload();
    // The controller's end: a download would only report to a dead controller.
    void cancelTask()
    {
        if (task_)
            task_->cancel();
    }

private:
    void finishModelDownload(quint64 generation, const QString& modelID,
                             ModelDownloadResult result);
    void setDownloadProgress(const QString& modelID, const ModelDownloadProgress& progress);
    void resetTask();

    DictationMenuController& controller_;
    std::shared_ptr<ModelDownloadTask> task_;
    quint64 generation_ = 0;
    std::optional<ModelDownloadProgressSample> progressSample_;
    std::optional<double> smoothedBytesPerSecond_;
};

} // namespace rezuror
