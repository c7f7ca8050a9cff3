#pragma once

namespace rezuror {

// Whether the warmed model is unloaded whenever no dictation runs. Off by default.
class ModelWarmUpSettingsStoring {
public:
    virtual ~ModelWarmUpSettingsStoring() = default;
    virtual bool loadUnloadModelWhenIdleEnabled() const = 0;
    virtual void saveUnloadModelWhenIdleEnabled(bool enabled) = 0;
};

} // namespace rezuror
