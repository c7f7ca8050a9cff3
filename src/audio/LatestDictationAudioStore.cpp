/*
 * Holds at most one recording path under a lock and deletes the file of a path that is replaced or
 * cleared.
 */
#include "audio/LatestDictationAudioStore.h"

#include <QFile>

namespace rezuror {

LatestDictationAudioStore::~LatestDictationAudioStore()
{
    storeLatestRecordingURL(std::nullopt);
}

void LatestDictationAudioStore::storeLatestRecordingURL(const std::optional<QString>& path)
{
    std::optional<QString> previous;
    {
        std::lock_guard guard(lock_);
        previous = latestRecordingURL_;
        latestRecordingURL_ = path;
    }
    // Storing the same path again must not delete its file. The deletion runs after the lock is
    // released, so disk work blocks no other caller.
    if (previous && (!path || *path != *previous)) {
        QFile::remove(*previous);
    }
}

std::optional<QString> LatestDictationAudioStore::takeLatestRecordingURL()
{
    std::lock_guard guard(lock_);
    std::optional<QString> taken = latestRecordingURL_;
    latestRecordingURL_.reset();
    return taken;
}

} // namespace rezuror
