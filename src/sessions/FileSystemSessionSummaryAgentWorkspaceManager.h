#pragma once

#include "sessions/SessionSummaryAgentWorkspaceManaging.h"

#include <optional>

namespace rezuror {

// Meeting-summary workspaces under Application Support/"rezuror"/"agent-workspaces", one
// folder per run named "meeting-summary-<seconds since 1970>-<session id>". The folder is
// made with an exclusive mkdir: a name already taken (two runs in one second) gets the next
// free "-2", "-3", … suffix, so two runs never share a folder.
class FileSystemSessionSummaryAgentWorkspaceManager final
    : public SessionSummaryAgentWorkspaceManaging {
public:
    using Clock = SessionSummaryAgentWorkspace::Clock;

    explicit FileSystemSessionSummaryAgentWorkspaceManager(
        std::optional<QString> appSupportDirectory = std::nullopt, Clock now = {});

    std::expected<std::shared_ptr<SessionSummaryAgentWorkspace>, QString>
    createWorkspace(const SessionTranscript& sessionTranscript, const QString& source,
                    const QString& instruction) override;

    std::optional<QString> workspacesRoot() const;

    static QString rootInstructions(const QString& instruction);

private:
    std::optional<QString> appSupportDirectory_;
    Clock now_;
};

} // namespace rezuror
