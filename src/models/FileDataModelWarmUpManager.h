#pragma once

#include "models/ModelWarmUpManaging.h"

#include <QFile>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace rezuror {

class WhisperContextCache;

// Maps each preloaded model file into memory (the pages stay warm without a copy) and asks the
// shared context cache to build its context. Used on the GUI thread; the cache's blocking work
// runs on a background thread.
class FileDataModelWarmUpManager final : public ModelWarmUpManaging {
public:
    // Runs a job off the calling thread; the default uses Qt's global thread pool.
    using BackgroundRunner = std::function<void(std::function<void()>)>;

    explicit FileDataModelWarmUpManager(WhisperContextCache& contextCache,
                                        BackgroundRunner runInBackground = {});
    ~FileDataModelWarmUpManager() override;

    bool preloadModel(const QString& modelID, const QString& modelFilePath) override;
    void unloadModel(const QString& modelID, std::function<void()> whenUnloaded = {}) override;

    // The paths preloaded by id (the cache knows each model by this path).
    const std::map<QString, QString>& modelFilePathByID() const { return modelFilePathByID_; }
    // Bytes held for the model, 0 when it is not preloaded.
    qint64 loadedByteCount(const QString& modelID) const;

private:
    struct LoadedModelData {
        std::unique_ptr<QFile> file; // open while mapped
        const uchar* bytes = nullptr;
        qint64 size = 0;
    };

    WhisperContextCache& contextCache_;
    BackgroundRunner runInBackground_;
    std::map<QString, LoadedModelData> loadedModelDataByID_;
    std::map<QString, QString> modelFilePathByID_;
};

} // namespace rezuror
