#pragma once

#include "transcription/DictationRecordingMode.h"

namespace rezuror {

// Persists the user's recording mode. Loading never fails and never yields `session`: a
// stored session mode comes back as `toggle`, anything unreadable as `pushToHold`.
class RecordingModeSettingsStoring {
public:
    virtual ~RecordingModeSettingsStoring() = default;
    virtual DictationRecordingMode loadRecordingMode() const = 0;
    virtual void saveRecordingMode(DictationRecordingMode mode) = 0;
};

} // namespace rezuror
