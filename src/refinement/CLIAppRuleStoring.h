#pragma once

#include "refinement/CLIAppRule.h"

#include <vector>

namespace rezuror {

// The per-application rewrite rules, the default instruction, the notes master switch and
// the meeting-summary switch and instruction. Nothing fails; nothing is cached, so a change
// applies to the next dictation or summary.
class CLIAppRuleStoring {
public:
    virtual ~CLIAppRuleStoring() = default;
    virtual std::vector<CLIAppRule> loadRules() const = 0;
    virtual void saveRules(const std::vector<CLIAppRule>& rules) = 0;
    virtual bool loadMasterToggle() const = 0;
    virtual void saveMasterToggle(bool enabled) = 0;
    virtual QString loadDefaultInstruction() const = 0; // possibly empty
    virtual void saveDefaultInstruction(const QString& instruction) = 0;
    virtual bool loadMeetingSummaryEnabled() const = 0;
    virtual void saveMeetingSummaryEnabled(bool enabled) = 0;
    virtual QString loadMeetingSummaryInstruction() const = 0;
    virtual void saveMeetingSummaryInstruction(const QString& instruction) = 0;
};

} // namespace rezuror
