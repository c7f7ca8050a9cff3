/*
 * Builds agent session records whose optional texts are in normal form, passing the workspace id,
 * workspace path and title through one shared helper.
 */
#include "sessions/AgentSessionRecord.h"

#include "sessions/SessionText.h"

namespace rezuror {

std::optional<QString> AgentSessionRecord::normalizedValue(const std::optional<QString>& value)
{
    return SessionText::normalizedOptional(value);
}

// The members are public, so code that assigns a title or workspace path later has to apply
// normalizedValue itself.
AgentSessionRecord AgentSessionRecord::make(QUuid id, std::optional<QUuid> linkedSessionRecordingID,
                                            std::optional<QString> workspaceID,
                                            std::optional<QString> workspacePath,
                                            AgentCompanionID companionID,
                                            AgentTransportKind transportKind,
                                            AgentSessionState state, std::optional<QString> title,
                                            QDateTime createdAt, QDateTime updatedAt)
{
    // The values are matched to the struct's members by position; swapping neighbours of the same
    // type, such as workspaceID and workspacePath, would still compile.
    return {id,
            linkedSessionRecordingID,
            normalizedValue(workspaceID),
            normalizedValue(workspacePath),
            companionID,
            transportKind,
            state,
            normalizedValue(title),
            std::move(createdAt),
            std::move(updatedAt)};
}

} // namespace rezuror
