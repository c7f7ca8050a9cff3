#pragma once

#include "sessions/AgentSessionWorkspaceManaging.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace rezuror {

// Meeting chat workspaces under Application Support/"rezuror"/"agent-workspaces": one folder
// "meeting-chat-<id>" per agent session with the exported meeting (manifest, session,
// context, instructions, full and latest transcript) and four artifact files the agent owns.
//
// A workspace id is used only when it is one path component, and a stored workspace path
// only when it lies inside the workspaces root; otherwise the folder is made anew under the
// root, so a damaged row can never send writes elsewhere.
class FileSystemAgentSessionWorkspaceManager final : public AgentSessionWorkspaceManaging {
public:
    using Clock = std::function<QDateTime()>;

    explicit FileSystemAgentSessionWorkspaceManager(
        std::optional<QString> appSupportDirectory = std::nullopt, Clock now = {});

    std::expected<AgentSessionWorkspaceMaterialization, QString>
    materializeWorkspace(const AgentSessionRecord& record,
                         const SessionRecordingDetail& sessionDetail) override;
    std::expected<bool, QString>
    writeLatestTranscript(const AgentSessionRecord& record,
                          const std::vector<TranscriptSegment>& recentSegments) override;

    std::optional<QString> workspacesRoot() const;

    static QString resolvedWorkspaceID(const AgentSessionRecord& record);
    static QString formattedTranscript(const SessionRecordingDetail& detail);
    static QString latestTranscriptMarkdown(const std::vector<TranscriptSegment>& segments);
    static const QString instructionsText;

private:
    std::optional<QString> appSupportDirectory_;
    Clock now_;
};

} // namespace rezuror
