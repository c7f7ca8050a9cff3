#pragma once

#include "transcription/DictationInferenceBackend.h"

#include <QString>

#include <optional>

namespace rezuror {

// The backend the local model runs on, and a warning to show beside it when there is one.
struct InferenceBackendStatus {
    DictationInferenceBackend backend = DictationInferenceBackend::cpuFallback;
    std::optional<QString> warningMessage;

    friend bool operator==(const InferenceBackendStatus&, const InferenceBackendStatus&) = default;
};

// Cheap, synchronous and stateless; safe from any thread.
class InferenceBackendProviding {
public:
    virtual ~InferenceBackendProviding() = default;
    virtual InferenceBackendStatus currentInferenceBackendStatus() const = 0;
};

} // namespace rezuror
