/*
 * Remembers the one model it has had preloaded and asks the manager to load or unload it as the
 * active model, the idle setting or the set of installed models changes. Every unload goes through
 * one method that also forgets the id, so repeated requests do nothing.
 */
#include "models/ModelWarmUpCoordinator.h"

#include "models/ModelWarmUpManaging.h"
#include "models/ModelWarmUpSettingsStoring.h"

namespace rezuror {

ModelWarmUpCoordinator::ModelWarmUpCoordinator(ModelWarmUpManaging& manager,
                                               ModelWarmUpSettingsStoring& settings)
    : manager_(manager), settings_(settings)
{
}

bool ModelWarmUpCoordinator::warmUpActiveModel(const std::optional<QString>& modelID,
                                               const std::optional<QString>& modelFilePath)
{
    // With A warmed, a request for B, or for no model, unloads A before anything is loaded; a
    // second request for A keeps it.
    if (warmedModelID_ && warmedModelID_ != modelID) {
        unloadWarmedModel();
    }
    if (!modelID || !modelFilePath) {
        return false;
    }
    if (!manager_.preloadModel(*modelID, *modelFilePath)) {
        warmedModelID_.reset();
        return false;
    }
    warmedModelID_ = modelID;
    return true;
}

void ModelWarmUpCoordinator::dictationDidStop()
{
    if (settings_.loadUnloadModelWhenIdleEnabled()) {
        unloadWarmedModel();
    }
}

void ModelWarmUpCoordinator::setUnloadModelWhenIdleEnabled(
    bool enabled, bool dictationInProgress, const std::optional<QString>& activeModelID,
    const std::optional<QString>& activeModelFilePath)
{
    settings_.saveUnloadModelWhenIdleEnabled(enabled);
    // Turning the setting off loads the model at once. Turning it on during dictation leaves the
    // model in place, and `dictationDidStop` unloads it later.
    if (!enabled) {
        warmUpActiveModel(activeModelID, activeModelFilePath);
    } else if (!dictationInProgress) {
        unloadWarmedModel();
    }
}

void ModelWarmUpCoordinator::modelWasRemoved(const QString& modelID)
{
    if (warmedModelID_ == modelID) {
        unloadWarmedModel();
    }
}

void ModelWarmUpCoordinator::unloadWarmedModel()
{
    if (warmedModelID_) {
        manager_.unloadModel(*warmedModelID_);
        warmedModelID_.reset();
    }
}

} // namespace rezuror
