#pragma once

#include "transcription/InferenceBackendProviding.h"

namespace rezuror {

// whisper.cpp runs on the processor on this platform (there is no neural accelerator to hand
// the encoder to), so the honest report is the CPU backend. It is the normal way of running
// here, not a degraded one, hence no warning.
class CPUInferenceBackendProvider final : public InferenceBackendProviding {
public:
    InferenceBackendStatus currentInferenceBackendStatus() const override
    {
        return {DictationInferenceBackend::cpuFallback, std::nullopt};
    }
};

} // namespace rezuror
