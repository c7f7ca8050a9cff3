#pragma once

#include <QtGlobal>

#include <chrono>

namespace rezuror {

// The bytes a model download had at one moment, the base of its speed.
struct ModelDownloadProgressSample {
    std::chrono::steady_clock::time_point time;
    qint64 bytes = 0;
};

} // namespace rezuror
