#pragma once

#include <QString>

namespace rezuror {

// The instructions used while the user has saved none of their own.
class CLIAppRuleDefaults {
public:
    CLIAppRuleDefaults() = delete;

    // The note-taking instruction of a notes-mode rewrite.
    static QString defaultInstruction();
    // The instruction of a meeting summary.
    static QString meetingSummaryInstruction();
};

} // namespace rezuror
