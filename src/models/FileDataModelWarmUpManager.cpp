/*
 * Keeps preloaded model files open and mapped, and has the shared context cache build or drop the
 * matching context in the background. Two maps keyed by model id hold the state: one owns the open
 * file and its mapping, the other remembers the path the cache needs for unloading. Both are
 * changed on the calling thread; jobs receive only copies and a pointer to the cache.
 */
#include "models/FileDataModelWarmUpManager.h"

#include "transcription/WhisperContextCache.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace rezuror {

FileDataModelWarmUpManager::FileDataModelWarmUpManager(WhisperContextCache& contextCache,
                                                       BackgroundRunner runInBackground)
    : contextCache_(contextCache), runInBackground_(std::move(runInBackground))
{
    if (!runInBackground_) {
        runInBackground_ = [](std::function<void()> job) {
            (void)QtConcurrent::run(std::move(job));
        };
    }
}

FileDataModelWarmUpManager::~FileDataModelWarmUpManager() = default;

bool FileDataModelWarmUpManager::preloadModel(const QString& modelID, const QString& modelFilePath)
{
    if (!QFileInfo(modelFilePath).isFile()) {
        return false;
    }
    LoadedModelData data;
    data.file = std::make_unique<QFile>(modelFilePath);
    if (!data.file->open(QIODevice::ReadOnly)) {
        return false;
    }
    data.size = data.file->size();
    if (data.size > 0) {
        data.bytes = data.file->map(0, data.size);
        if (!data.bytes) {
            // Not mappable: reading the whole file would cost its size in memory, and the
            // cache reads it anyway, so only its readability counts.
            data.size = 0;
        }
    }
    // Replacing an earlier entry for the id destroys its QFile, which also ends the old mapping.
    loadedModelDataByID_[modelID] = std::move(data);
    modelFilePathByID_[modelID] = modelFilePath;

    // The job captures the cache and not this manager, so it may outlive the manager, but the
    // cache must outlive the job.
    WhisperContextCache* cache = &contextCache_;
    runInBackground_([cache, modelFilePath] { (void)cache->prewarm(modelFilePath); });
    return true;
}

void FileDataModelWarmUpManager::unloadModel(const QString& modelID, std::function<void()> whenUnloaded)
{
    loadedModelDataByID_.erase(modelID);
    const auto found = modelFilePathByID_.find(modelID);
    if (found == modelFilePathByID_.end()) {
        // An id that was not preloaded queues no job, and whenUnloaded is not called.
        return;
    }
    const QString path = found->second;
    modelFilePathByID_.erase(found);
    WhisperContextCache* cache = &contextCache_;
    // whenUnloaded runs on whichever thread the runner uses, after the cache's unload has
    // returned.
    runInBackground_([cache, path, whenUnloaded = std::move(whenUnloaded)] {
        cache->unload(path);
        if (whenUnloaded)
            whenUnloaded();
    });
}

qint64 FileDataModelWarmUpManager::loadedByteCount(const QString& modelID) const
{
    const auto found = loadedModelDataByID_.find(modelID);
    return found != loadedModelDataByID_.end() ? found->second.size : 0;
}

} // namespace rezuror
