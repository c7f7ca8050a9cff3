/*
 * Abstract load and save of both auto-stop limits together, so that callers do not depend on a
 * storage.
 */
#pragma once

#include "meetings/SilenceAutoStopSettings.h"

namespace rezuror {

class SilenceAutoStopSettingsStoring {
public:
    virtual ~SilenceAutoStopSettingsStoring() = default;
    virtual SilenceAutoStopSettings loadSilenceAutoStopSettings() const = 0;
    virtual void saveSilenceAutoStopSettings(const SilenceAutoStopSettings& settings) = 0;
};

} // namespace rezuror
