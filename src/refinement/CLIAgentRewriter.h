#pragma once

#include "refinement/CLIAgentInputStrategy.h"
#include "refinement/TranscriptRewriting.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace rezuror {

// Runs a command-line agent once per rewrite as a child process and returns what it printed,
// trimmed. The child runs in a process group of its own with both output pipes drained
// while it runs; past the time-out the group gets SIGTERM, then SIGKILL a second later.
// The child inherits this program's environment except its own "REZUROR_" settings, and
// its standard input is the prompt (standard-input strategy) or the null device.
class CLIAgentRewriter final : public TranscriptRewriting {
public:
    QString executablePath;
    QStringList arguments;
    std::optional<QString> promptArgumentFlag;
    CLIAgentInputStrategy inputStrategy = CLIAgentInputStrategy::standardInput;
    std::optional<QString> currentDirectoryPath;
    std::optional<QString> standardOutputLogPath;
    std::optional<QString> standardErrorLogPath;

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
