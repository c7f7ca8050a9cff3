/*
 * Turns an agent error into a sentence for people and a fixed code for records. Both switch on
 * `kind` alone; the message and exit code only fill in the sentence, so the code stays the same
 * whatever the details.
 */
#include "refinement/CLIAgentError.h"

namespace rezuror {

QString CLIAgentError::description() const
{
    switch (kind) {
    case Kind::processSpawnFailed:
        return QStringLiteral("Couldn't launch the selected CLI agent. ") + message;
    case Kind::executionFailed:
        // An exit code of 2 reads "CLI agent exited with status 2."
        return QStringLiteral("CLI agent exited with status %1.").arg(exitCode);
    case Kind::agentNotFound:
        return QStringLiteral("Selected CLI agent executable could not be found.");
    case Kind::emptyOutput:
        return QStringLiteral("CLI agent completed without returning output.");
    case Kind::invalidPromptArgumentFlag:
        return QStringLiteral("Prompt argument mode requires a non-empty prompt flag.");
    case Kind::timedOut:
        return QStringLiteral("CLI agent timed out before producing output.");
    }
    // Reached only if `kind` holds no listed enumerator. Without a default label, compilers can
    // warn when a new kind is not handled.
    return {};
}

QString CLIAgentError::caseCode() const
{
    switch (kind) {
    case Kind::processSpawnFailed:
        return QStringLiteral("process_spawn_failed");
    case Kind::executionFailed:
        return QStringLiteral("execution_failed");
    case Kind::agentNotFound:
        return QStringLiteral("agent_not_found");
    case Kind::emptyOutput:
        return QStringLiteral("empty_output");
    case Kind::invalidPromptArgumentFlag:
        return QStringLiteral("invalid_prompt_argument_flag");
    case Kind::timedOut:
        return QStringLiteral("timed_out");
    }
    return QStringLiteral("unknown");
}

} // namespace rezuror
