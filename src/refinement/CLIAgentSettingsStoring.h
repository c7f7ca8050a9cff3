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

// No stored choice: every load gives the defaults (no engine); saves are dropped.
class NoOpCLIAgentSettingsStore final : public CLIAgentSettingsStoring {
public:
    CLIAgentSettings loadCLIAgentSettings() const override { return {}; }
    void saveCLIAgentSettings(const CLIAgentSettings&) override {}
};

} // namespace rezuror
