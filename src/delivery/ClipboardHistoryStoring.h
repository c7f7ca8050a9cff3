#pragma once

#include "delivery/ClipboardHistoryEntry.h"

#include <QList>

namespace rezuror {

// The persisted clipboard history list, newest first.
class ClipboardHistoryStoring {
public:
    virtual ~ClipboardHistoryStoring();
    // An unreadable or missing list reads as empty; the stored value is left as it is.
    virtual QList<ClipboardHistoryEntry> loadClipboardHistoryEntries() const = 0;
    // Replaces the whole stored list.
    virtual void saveClipboardHistoryEntries(const QList<ClipboardHistoryEntry>& entries) = 0;
};

} // namespace rezuror
