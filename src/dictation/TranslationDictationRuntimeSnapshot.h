#pragma once

#include "cloud/CloudSTTModel.h"
#include "cloud/CloudSTTProvider.h"
#include "models/TranscriptionModelSelection.h"
#include "transcription/DictationProcessingMode.h"

#include <QString>

#include <optional>

namespace rezuror {

// The dictation settings a translation capture replaced with live Deepgram, put back
// when the capture ends.
struct TranslationDictationRuntimeSnapshot {
    DictationProcessingMode processingMode;
    TranscriptionModelSelection dictationModelSelection;
    CloudSTTProvider cloudSTTProvider;
    CloudSTTModel cloudSTTModel;
    std::optional<QString> providerAPIKey;
    bool hasProviderAPIKey;
};

} // namespace rezuror
