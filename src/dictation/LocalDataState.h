#pragma once

#include "storage/LocalStorageFootprint.h"

#include <QString>

#include <optional>

namespace rezuror {

// What the program keeps on the disk, as the settings show it (announced by
// settingsChanged() and clipboardHistoryChanged()): whether dictation and meeting audio are
// kept, the storage footprint and the outcome of its last action, and the Clipboard panel's
// search text.
// The controller inherits it, and only the controller writes its values.
class LocalDataState {
public:
    bool saveDictationAudioEnabled() const { return saveDictationAudioEnabled_; }
    bool saveMeetingAudioEnabled() const { return saveMeetingAudioEnabled_; }
    const LocalStorageFootprintSummary& localStorageFootprintSummary() const
    {
        return localStorageFootprintSummary_;
    }
    const std::optional<QString>& localStorageFootprintActionMessage() const
    {
        return localStorageFootprintActionMessage_;
    }
    // The Clipboard panel's search text: it outlives the panel, not the controller, and
    // setting it does nothing else.
    const QString& clipboardHistorySearchQuery() const { return clipboardHistorySearchQuery_; }

protected:
    LocalDataState() = default;
    ~LocalDataState() = default;

    bool saveDictationAudioEnabled_ = false;
    bool saveMeetingAudioEnabled_ = true;
    LocalStorageFootprintSummary localStorageFootprintSummary_;
    std::optional<QString> localStorageFootprintActionMessage_;
    QString clipboardHistorySearchQuery_;
};

} // namespace rezuror
