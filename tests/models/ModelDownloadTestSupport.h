/*
 * Drives asynchronous downloads from a test: starting one stores the task and hands over two
 * callbacks that write into the recorder, and waiting pumps the Qt event loop until a result is
 * there or time runs out. The callbacks capture the recorder's address, so it must not be moved,
 * copied away or destroyed while the download can still report.
 */
#pragma once

#include "models/ModelDownloading.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace rezuror::test {

// Runs the event loop until `done` holds or the time-out passes; returns `done()`.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    QDeadlineTimer deadline(timeout);
    while (!done() && !deadline.hasExpired()) {
        // The 20 ms limit ends a pass even under a steady stream of events, so `done` and the
        // deadline are checked again.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

inline QByteArray fileContents(const QString& path)
{
    QFile file(path);
    // An unreadable file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Collects what one download reports.
struct RecordedDownload {
    std::vector<ModelDownloadProgress> progress;
    std::optional<ModelDownloadResult> result;
    // Counts outcomes separately, since a second one would just overwrite `result`.
    int completions = 0;
    std::shared_ptr<ModelDownloadTask> task;

    void start(ModelDownloading& downloader, const QString& id)
    {
        task = downloader.downloadModel(
            id, [this](const ModelDownloadProgress& report) { progress.push_back(report); },
            [this](ModelDownloadResult outcome) {
                result = std::move(outcome);
                ++completions;
            });
    }
    bool wait()
    {
        return waitUntil([this] { return result.has_value(); });
    }
};

} // namespace rezuror::test
