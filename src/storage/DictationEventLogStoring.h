#pragma once

#include "storage/DictationEventLogEntry.h"

#include <vector>

namespace rezuror {

class DictationEventLogStoring {
public:
    virtual ~DictationEventLogStoring();

    // The stored list, newest first; empty when nothing readable is stored.
    virtual std::vector<DictationEventLogEntry> loadEventLogEntries() = 0;
    // Replaces the stored list; only its newest `maximumEntryCount` entries are kept.
    virtual void saveEventLogEntries(const std::vector<DictationEventLogEntry>& entries) = 0;

    // The log keeps the newest entries only, like the signal events, so that every append
    // rewrites a bounded document.
    static constexpr std::size_t maximumEntryCount = 1000;
};

} // namespace rezuror
