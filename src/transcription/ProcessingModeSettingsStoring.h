#pragma once

#include "transcription/DictationProcessingMode.h"

namespace rezuror {

// Persists the processing mode. Loading never fails: anything unreadable is `offline`.
class ProcessingModeSettingsStoring {
public:
    virtual ~ProcessingModeSettingsStoring() = default;
    virtual DictationProcessingMode loadProcessingMode() const = 0;
    virtual void saveProcessingMode(DictationProcessingMode mode) = 0;
};

} // namespace rezuror
