#pragma once

#include "refinement/CLIAgentSettings.h"

namespace rezuror {

// Never fails: missing or mistyped values load as the defaults.
class CLIAgentSettingsStoring {
public:
    virtual ~CLIAgentSettingsStoring() = default;
    virtual CLIAgentSettings loadCLIAgentSettings() const = 0;
    virtual void saveCLIAgentSettings(const CLIAgentSettings& settings) = 0;
};

} // namespace rezuror
