#pragma once

#include "refinement/CLIAppRule.h"

#include <optional>
#include <vector>

namespace rezuror {

class CLIAppRuleResolver {
public:
    CLIAppRuleResolver() = delete;

    // The instruction of the first enabled rule whose identifier equals the given one
    // exactly; otherwise the default instruction when it is not empty; otherwise nothing.
    static std::optional<QString>
    resolveInstruction(const std::optional<QString>& appIdentifier,
                       const std::vector<CLIAppRule>& rules, const QString& defaultInstruction)
    {
        if (appIdentifier) {
            for (const CLIAppRule& rule : rules) {
                if (rule.isEnabled && rule.appIdentifier == *appIdentifier) {
                    return rule.instruction;
                }
            }
        }
        if (!defaultInstruction.isEmpty()) {
            return defaultInstruction;
        }
        return std::nullopt;
    }
};

} // namespace rezuror
