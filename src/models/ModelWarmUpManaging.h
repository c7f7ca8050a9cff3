#pragma once

#include <QString>

#include <functional>

namespace rezuror {

// Keeps a local model loaded ahead of use. Both calls return at once; the context work runs
// in the background and its outcome is not reported.
class ModelWarmUpManaging {
public:
    virtual ~ModelWarmUpManaging() = default;
    // Reads the model file and starts preparing its context; false (and nothing changes)
    // when the file cannot be read.
    virtual bool preloadModel(const QString& modelID, const QString& modelFilePath) = 0;
    // Forgets the model and starts unloading its context; nothing for an unknown id.
    // `whenUnloaded`, when given, runs on the background thread once the context is gone.
    virtual void unloadModel(const QString& modelID, std::function<void()> whenUnloaded = {}) = 0;
};

} // namespace rezuror
