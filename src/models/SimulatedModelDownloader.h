#pragma once

#include "models/ModelDownloading.h"

#include <QString>

#include <chrono>

namespace rezuror {

// A downloader without network: twenty scripted progress steps towards 120 MiB, then a
// 256 KiB placeholder file. For demonstrations and for tests of what sits above a download.
class SimulatedModelDownloader final : public ModelDownloading {
public:
    static constexpr qint64 simulatedTotalBytes = 125'829'120;
    static constexpr int stepCount = 20;

    explicit SimulatedModelDownloader(
        std::chrono::milliseconds stepInterval = std::chrono::milliseconds(80),
        QString temporaryDirectory = {});

    std::shared_ptr<ModelDownloadTask>
    downloadModel(const QString& id, ModelDownloadProgressHandler onProgress,
                  ModelDownloadCompletionHandler onCompletion) override;

private:
    std::chrono::milliseconds stepInterval_;
    QString temporaryDirectory_;
};

} // namespace rezuror
