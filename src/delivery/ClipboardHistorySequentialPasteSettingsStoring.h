/*
 * Interface for loading and saving the sequential-paste time-out, so that the code using it need
 * not know where it is stored.
 */
#pragma once

#include "delivery/ClipboardHistorySequenceTimeout.h"

namespace rezuror {

class ClipboardHistorySequentialPasteSettingsStoring {
public:
    virtual ~ClipboardHistorySequentialPasteSettingsStoring();
    // `minute1` when nothing usable is stored.
    virtual ClipboardHistorySequenceTimeout loadClipboardHistorySequenceTimeout() const = 0;
    virtual void saveClipboardHistorySequenceTimeout(ClipboardHistorySequenceTimeout timeout) = 0;
};

} // namespace rezuror
