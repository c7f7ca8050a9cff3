#pragma once

#include <QString>

namespace rezuror {

// Why a command-line agent run produced no text. `description` is the user-facing sentence.
struct CLIAgentError {
    enum class Kind {
        processSpawnFailed,
        executionFailed,
        agentNotFound,
        emptyOutput,
        invalidPromptArgumentFlag,
        timedOut,
    };

    Kind kind = Kind::agentNotFound;
    QString message;  // processSpawnFailed only
    int exitCode = 0; // executionFailed only

    static CLIAgentError processSpawnFailed(QString message)
    {
        return {Kind::processSpawnFailed, std::move(message), 0};
    }
    static CLIAgentError executionFailed(int exitCode)
    {
        return {Kind::executionFailed, {}, exitCode};
    }
    static CLIAgentError agentNotFound() { return {Kind::agentNotFound, {}, 0}; }
    static CLIAgentError emptyOutput() { return {Kind::emptyOutput, {}, 0}; }
    static CLIAgentError invalidPromptArgumentFlag()
    {
        return {Kind::invalidPromptArgumentFlag, {}, 0};
    }
    static CLIAgentError timedOut() { return {Kind::timedOut, {}, 0}; }

    QString description() const;
    // The snake-case code recorded with a failed rewrite event ("timed_out", …).
    QString caseCode() const;

    friend bool operator==(const CLIAgentError&, const CLIAgentError&) = default;
};

} // namespace rezuror
