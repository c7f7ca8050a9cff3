#pragma once

#include "gateway/DictationRealtimeSettings.h"

namespace rezuror {

// Where the realtime switches are read. Readers load afresh at every decision, so a change
// takes effect at the next dictation without a restart.
class DictationRealtimeSettingsStoring {
public:
    virtual ~DictationRealtimeSettingsStoring();
    // Never fails and never writes.
    virtual DictationRealtimeSettings loadDictationRealtimeSettings() const = 0;
};

} // namespace rezuror
