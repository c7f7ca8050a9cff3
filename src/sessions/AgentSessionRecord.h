#pragma once

#include "sessions/AgentSessionEnumerations.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace rezuror {

// One conversation with a local agent about a stored session, with its workspace folder once
// one was prepared.
struct AgentSessionRecord {
    QUuid id;
    std::optional<QUuid> linkedSessionRecordingID;
    std::optional<QString> workspaceID;
    std::optional<QString> workspacePath;
    AgentCompanionID companionID = AgentCompanionID::none;
    AgentTransportKind transportKind = AgentTransportKind::cli;
    AgentSessionState state = AgentSessionState::idle;
    std::optional<QString> title;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const AgentSessionRecord&) const = default;

    // The three optional texts are normalised; everything else is taken over.
    static AgentSessionRecord make(QUuid id, std::optional<QUuid> linkedSessionRecordingID,
                                   std::optional<QString> workspaceID,
                                   std::optional<QString> workspacePath,
                                   AgentCompanionID companionID, AgentTransportKind transportKind,
                                   AgentSessionState state, std::optional<QString> title,
                                   QDateTime createdAt, QDateTime updatedAt);

    // Trimmed of white space and line breaks; absent when nothing is left.
    static std::optional<QString> normalizedValue(const std::optional<QString>& value);
};

// One message of an agent session.
struct AgentMessageRecord {
    QUuid id;
    QUuid agentSessionID;
    AgentMessageRole role = AgentMessageRole::user;
    QString content;
    QDateTime createdAt;
    std::optional<QString> artifactType;
    std::optional<QString> artifactPath;

    bool operator==(const AgentMessageRecord&) const = default;
};

} // namespace rezuror
