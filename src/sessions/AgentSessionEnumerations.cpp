/*
 * Converts the agent session enumerations to and from the texts they are stored as. The toRawValue
 * overloads hold the texts; each reverse function passes its list of values to fromRaw, which
 * compares against those same overloads, so the two directions cannot drift apart in spelling.
 */
#include "sessions/AgentSessionEnumerations.h"

namespace rezuror {
namespace {

// Returns the first value whose text equals raw exactly, case included: "codex" gives
// AgentCompanionID::codex, while "Codex" or an empty string gives nothing.
template <typename Enumeration, std::size_t N>
std::optional<Enumeration> fromRaw(const std::array<Enumeration, N>& all, const QString& raw)
{
    for (const Enumeration value : all) {
        if (toRawValue(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

QString toRawValue(AgentCompanionID value)
{
    switch (value) {
    case AgentCompanionID::none:
        return QStringLiteral("none");
    case AgentCompanionID::claude:
        return QStringLiteral("claude");
    case AgentCompanionID::codex:
        return QStringLiteral("codex");
    case AgentCompanionID::gemini:
        return QStringLiteral("gemini");
    case AgentCompanionID::custom:
        return QStringLiteral("custom");
    }
    // A value outside the enumeration ends here and gives a null string, which fromRaw matches to
    // no companion.
    return {};
}

QString toRawValue(AgentTransportKind value)
{
    // Anything but acp is written as "cli", so a third transport would need its own branch here to
    // survive being stored and read back.
    return value == AgentTransportKind::acp ? QStringLiteral("acp") : QStringLiteral("cli");
}

QString toRawValue(AgentSessionState value)
{
    switch (value) {
    case AgentSessionState::active:
        return QStringLiteral("active");
    case AgentSessionState::idle:
        return QStringLiteral("idle");
    case AgentSessionState::closed:
        return QStringLiteral("closed");
    }
    return {};
}

QString toRawValue(AgentMessageRole value)
{
    switch (value) {
    case AgentMessageRole::system:
        return QStringLiteral("system");
    case AgentMessageRole::user:
        return QStringLiteral("user");
    case AgentMessageRole::assistant:
        return QStringLiteral("assistant");
    }
    return {};
}

std::optional<AgentCompanionID> agentCompanionIDFromRawValue(const QString& raw)
{
    // The list must name each companion: one left out would still be written by toRawValue but
    // would read back as nothing.
    return fromRaw(std::array{AgentCompanionID::none, AgentCompanionID::claude,
                              AgentCompanionID::codex, AgentCompanionID::gemini,
                              AgentCompanionID::custom},
                   raw);
}

std::optional<AgentTransportKind> agentTransportKindFromRawValue(const QString& raw)
{
    return fromRaw(std::array{AgentTransportKind::acp, AgentTransportKind::cli}, raw);
}

std::optional<AgentSessionState> agentSessionStateFromRawValue(const QString& raw)
{
    return fromRaw(
        std::array{AgentSessionState::active, AgentSessionState::idle, AgentSessionState::closed},
        raw);
}

std::optional<AgentMessageRole> agentMessageRoleFromRawValue(const QString& raw)
{
    return fromRaw(
        std::array{AgentMessageRole::system, AgentMessageRole::user, AgentMessageRole::assistant},
        raw);
}

} // namespace rezuror
