#pragma once

#include "models/ModelDownloadState.h"
#include "transcription/DictationInferenceBackend.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace rezuror {

// The local models as the settings show them (announced by modelStateChanged()): the list,
// downloads and active model, the warm-up, the inference backend, and the warnings about
// battery and memory.
// The controller inherits it, and only the controller writes its values.
class LocalModelState {
public:
    const ModelDownloadState& modelDownloadState() const { return modelDownloadState_; }
    bool isActiveModelPreloaded() const { return isActiveModelPreloaded_; }
    bool hasShownModelDownloadPrompt() const { return hasShownModelDownloadPrompt_; }
    bool unloadModelWhenIdle() const { return unloadModelWhenIdle_; }
    const std::optional<QString>& modelBatteryImpactWarningMessage() const
    {
        return modelBatteryImpactWarningMessage_;
    }
    DictationInferenceBackend activeInferenceBackend() const { return activeInferenceBackend_; }
    const std::optional<QString>& inferenceBackendWarningMessage() const
    {
        return inferenceBackendWarningMessage_;
    }
    const std::optional<std::uint64_t>& idleMemoryFootprintBytes() const
    {
        return idleMemoryFootprintBytes_;
    }
    const std::optional<QString>& resourceGuardrailWarningMessage() const
    {
        return resourceGuardrailWarningMessage_;
    }

protected:
    LocalModelState() = default;
    ~LocalModelState() = default;

    ModelDownloadState modelDownloadState_;
    bool isActiveModelPreloaded_ = false;
    bool hasShownModelDownloadPrompt_ = false;
    bool unloadModelWhenIdle_ = false;
    std::optional<QString> modelBatteryImpactWarningMessage_;
    DictationInferenceBackend activeInferenceBackend_ = DictationInferenceBackend::cpuFallback;
    std::optional<QString> inferenceBackendWarningMessage_;
    std::optional<std::uint64_t> idleMemoryFootprintBytes_;
    std::optional<QString> resourceGuardrailWarningMessage_;
};

} // namespace rezuror
