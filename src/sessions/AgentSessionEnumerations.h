#pragma once

#include "refinement/AgentTransportPreference.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// The enumerations of agent sessions, stored and encoded by their raw texts. Building one
// from any other text gives nothing. (The transport preference of the settings lives with
// the agent settings.)

enum class AgentCompanionID { none, claude, codex, gemini, custom };
enum class AgentTransportKind { acp, cli };
enum class AgentSessionState { active, idle, closed };
enum class AgentMessageRole { system, user, assistant };

QString toRawValue(AgentCompanionID value);
QString toRawValue(AgentTransportKind value);
QString toRawValue(AgentSessionState value);
QString toRawValue(AgentMessageRole value);

std::optional<AgentCompanionID> agentCompanionIDFromRawValue(const QString& raw);
std::optional<AgentTransportKind> agentTransportKindFromRawValue(const QString& raw);
std::optional<AgentSessionState> agentSessionStateFromRawValue(const QString& raw);
std::optional<AgentMessageRole> agentMessageRoleFromRawValue(const QString& raw);

} // namespace rezuror
