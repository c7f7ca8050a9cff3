#pragma once

#include "refinement/CLIAppRule.h"

#include <vector>

namespace rezuror {

// The per-application rewrite rules, the default instruction and the notes master switch.
// None of the loads fails.
class CLIAppRuleStoring {
public:
    virtual ~CLIAppRuleStoring() = default;
    virtual std::vector<CLIAppRule> loadRules() const = 0;
    virtual bool loadMasterToggle() const = 0;
    virtual QString loadDefaultInstruction() const = 0; // possibly empty
};

// No rules, no default instruction and the master switch off: notes behave like dictation.
class NoOpCLIAppRuleStore final : public CLIAppRuleStoring {
public:
    std::vector<CLIAppRule> loadRules() const override { return {}; }
    bool loadMasterToggle() const override { return false; }
    QString loadDefaultInstruction() const override { return {}; }
};

} // namespace rezuror
