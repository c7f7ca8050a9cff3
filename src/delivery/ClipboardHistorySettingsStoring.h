/*
 * Interface for loading and saving two history settings, whether it is on and how long it keeps
 * entries, apart from how they are stored.
 */
#pragma once

#include "delivery/ClipboardHistoryRetentionPolicy.h"

namespace rezuror {

class ClipboardHistorySettingsStoring {
public:
    virtual ~ClipboardHistorySettingsStoring();
    virtual bool loadClipboardHistoryEnabled() const = 0;
    virtual void saveClipboardHistoryEnabled(bool enabled) = 0;
    virtual ClipboardHistoryRetentionPolicy loadClipboardHistoryRetentionPolicy() const = 0;
    virtual void saveClipboardHistoryRetentionPolicy(ClipboardHistoryRetentionPolicy policy) = 0;
};

} // namespace rezuror
