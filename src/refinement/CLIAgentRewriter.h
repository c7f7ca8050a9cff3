#pragma once

#include "refinement/CLIAgentDetectedAgent.h"
#include "refinement/CLIAgentInputStrategy.h"
#include "refinement/CLIAgentSettings.h"
#include "refinement/TranscriptRewriting.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace rezuror {

// Runs a command-line agent once per rewrite as a child process and returns what it printed,
// trimmed. The child runs through the shared child-process runner: its own process group,
// both output pipes drained while it runs, past the time-out SIGTERM to the group and SIGKILL
// a second later. It gets the user's session environment as a terminal would have it (see
// ChildProcessEnvironment::userSession: none of this program's settings or keys), starts in `currentDirectoryPath` or else an empty private folder removed
// afterwards, and its standard input is the prompt (standard-input strategy) or /dev/null.
class CLIAgentRewriter final : public TranscriptRewriting {
public:
    QString executablePath;
    QStringList arguments;
    std::optional<QString> promptArgumentFlag;
    CLIAgentInputStrategy inputStrategy = CLIAgentInputStrategy::standardInput;
    std::optional<QString> currentDirectoryPath;
    std::optional<QString> standardOutputLogPath;
    std::optional<QString> standardErrorLogPath;

    // One agent process: what runs, what it reads and where its output is kept.
    struct AgentLaunch {
        QString executablePath;
        QStringList arguments;
        std::optional<QByteArray> standardInput; // absent: /dev/null
        std::optional<QString> workingDirectory;
        std::optional<QString> standardOutputLogPath;
        std::optional<QString> standardErrorLogPath;
    };

    // The rewriter the settings select: the custom command with the prompt on its standard
    // input, or the detected known agent with the prompt after its prompt flag. None when no
    // engine is selected, the custom path is blank or the agent is not installed.
    static std::optional<CLIAgentRewriter>
    configured(const CLIAgentSettings& settings,
               const std::vector<CLIAgentDetectedAgent>& detectedAgents);

    // Runs one agent process to its end and returns its standard output trimmed; fails when
    // it cannot run, runs past the time-out, exits with a non-zero status or prints nothing.
    static std::expected<QString, TranscriptRewriteError>
    runAgent(const AgentLaunch& launch, std::chrono::milliseconds timeout);

    // The instruction, "\n\nTranscript:\n", then the transcript; nothing trimmed.
    static QString promptPayload(const QString& instruction, const QString& transcript);

    std::expected<QString, TranscriptRewriteError>
    rewrite(const QString& transcript, const QString& instruction,
            std::chrono::milliseconds timeout) override;
    std::expected<QString, TranscriptRewriteError> rewrite(const QString& promptPayload,
                                                           std::chrono::milliseconds timeout);

    // The child's argument vector for a payload; fails before anything starts when the
    // prompt must travel as an argument but the flag is blank.
    std::expected<QStringList, CLIAgentError> resolvedArguments(const QString& promptPayload) const;
};

} // namespace rezuror
