#pragma once

#include "models/TranscriptionModelSelection.h"

#include <optional>

namespace rezuror {

// The engine chosen for dictation and the one chosen for meetings and notes. Loading gives
// no value for an absent or unreadable document; the caller then derives one.
class ModeModelSelectionSettingsStoring {
public:
    virtual ~ModeModelSelectionSettingsStoring() = default;
    virtual std::optional<TranscriptionModelSelection> loadDictationModelSelection() const = 0;
    virtual void saveDictationModelSelection(const TranscriptionModelSelection& selection) = 0;
    virtual std::optional<TranscriptionModelSelection> loadMeetingModelSelection() const = 0;
    virtual void saveMeetingModelSelection(const TranscriptionModelSelection& selection) = 0;
};

} // namespace rezuror
