/*
 * Maps the transport choice to its stored text and back. Reading runs the writing function over
 * the list of values and compares, so the texts stand in one place and the two directions cannot
 * disagree.
 */
#pragma once

#include "platform/foundation/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// How the agent session of a meeting reaches its agent. Stored by its raw text.
enum class AgentTransportPreference {
    automatic, // "auto"
    acp,       // "acp"
    cli,       // "cli"
};

// A new enumerator must be added here too, or its stored text would not be read back.
inline constexpr std::array<AgentTransportPreference, 3> allAgentTransportPreferences = {
    AgentTransportPreference::automatic, AgentTransportPreference::acp,
    AgentTransportPreference::cli};

inline QString toRawValue(AgentTransportPreference value)
{
    switch (value) {
    case AgentTransportPreference::automatic:
        return QStringLiteral("auto");
    case AgentTransportPreference::acp:
        return QStringLiteral("acp");
    case AgentTransportPreference::cli:
        return QStringLiteral("cli");
    }
    return {};
}

inline std::optional<AgentTransportPreference>
agentTransportPreferenceFromRawValue(const QString& raw)
{
    for (const AgentTransportPreference value : allAgentTransportPreferences) {
        if (toRawValue(value) == raw) {
            return value;
        }
    }
    // The match is exact and case-sensitive: "acp" is found, "ACP" or an empty text gives none.
    return std::nullopt;
}

} // namespace rezuror
