#pragma once

#include <QString>

#include <optional>

namespace rezuror {

class ModelWarmUpManaging;
class ModelWarmUpSettingsStoring;

// Which model is warm and when it is let go: the active local model is preloaded when a
// warm-up is asked for (another warmed model is unloaded first); with "unload when idle" on,
// the model is unloaded when a dictation stops, and at once when the setting is switched on
// while no dictation runs.
class ModelWarmUpCoordinator {
public:
    ModelWarmUpCoordinator(ModelWarmUpManaging& manager, ModelWarmUpSettingsStoring& settings);

    // Warms the given active model (nothing when there is none); returns whether it is warm.
    bool warmUpActiveModel(const std::optional<QString>& modelID,
                           const std::optional<QString>& modelFilePath);
    void dictationDidStop();
    void setUnloadModelWhenIdleEnabled(bool enabled, bool dictationInProgress,
                                       const std::optional<QString>& activeModelID,
                                       const std::optional<QString>& activeModelFilePath);
    // The model stopped being active or was deleted.
    void modelWasRemoved(const QString& modelID);

    const std::optional<QString>& warmedModelID() const { return warmedModelID_; }

private:
    void unloadWarmedModel();

    ModelWarmUpManaging& manager_;
    ModelWarmUpSettingsStoring& settings_;
    std::optional<QString> warmedModelID_;
};

} // namespace rezuror
