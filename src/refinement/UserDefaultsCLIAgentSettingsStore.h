#pragma once

#include "refinement/CLIAgentSettingsStoring.h"

namespace rezuror {

namespace platform {
class UserDefaults;
}

// The agent settings under the "dictation.cli.agent." keys. Every save writes all six keys;
// the two legacy custom-command keys are only read, while their main keys are absent.
class UserDefaultsCLIAgentSettingsStore final : public CLIAgentSettingsStoring {
public:
    explicit UserDefaultsCLIAgentSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    CLIAgentSettings loadCLIAgentSettings() const override;
    void saveCLIAgentSettings(const CLIAgentSettings& settings) override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
