/*
 * Abstract load and save of the silence-prompt limit, so that the code using it does not depend on
 * a storage.
 */
#pragma once

#include "meetings/SessionSilencePromptSettings.h"

namespace rezuror {

class SessionSilencePromptSettingsStoring {
public:
    virtual ~SessionSilencePromptSettingsStoring() = default;
    virtual SessionSilencePromptSettings loadSessionSilencePromptSettings() const = 0;
    virtual void saveSessionSilencePromptSettings(const SessionSilencePromptSettings& settings) = 0;
};

} // namespace rezuror
