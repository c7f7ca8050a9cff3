#pragma once

#include "refinement/CLIAppRuleStoring.h"

namespace rezuror {

namespace platform {
class UserDefaults;
}

// The rules and instructions under the "cli." keys: the rules as a data value holding a JSON
// array (all or nothing: one bad rule reads as no rules), the switches on while missing, the
// instructions the built-in texts while missing.
class UserDefaultsCLIAppRuleStore final : public CLIAppRuleStoring {
public:
    explicit UserDefaultsCLIAppRuleStore(platform::UserDefaults& defaults) : defaults_(defaults) {}

    std::vector<CLIAppRule> loadRules() const override;
    void saveRules(const std::vector<CLIAppRule>& rules) override;
    bool loadMasterToggle() const override;
    void saveMasterToggle(bool enabled) override;
    QString loadDefaultInstruction() const override;
    void saveDefaultInstruction(const QString& instruction) override;
    bool loadMeetingSummaryEnabled() const override;
    void saveMeetingSummaryEnabled(bool enabled) override;
    QString loadMeetingSummaryInstruction() const override;
    void saveMeetingSummaryInstruction(const QString& instruction) override;

private:
    platform::UserDefaults& defaults_;
};

} // namespace rezuror
