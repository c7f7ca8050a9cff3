#pragma once

#include <QtGlobal>

#include <optional>

namespace rezuror {

struct ModelDownloadProgress {
    qint64 bytesDownloaded = 0;
    std::optional<qint64> totalBytesExpected; // absent while the server has not said
    std::optional<double> fractionCompleted;  // 0...1; absent while the total is unknown

    friend bool operator==(const ModelDownloadProgress&, const ModelDownloadProgress&) = default;
};

} // namespace rezuror
