#pragma once

#include "refinement/AgentTransportPreference.h"

#include <QString>
#include <QtGlobal>

namespace rezuror {

// The rewrite engine the user chose for command-line agent features.
struct CLIAgentSettings {
    // "none", "custom", or the id of a known agent.
    QString selectedAgentID = QStringLiteral("none");
    QString customCommandPath;
    // One line; arguments separated by white space, no quoting.
    QString customArguments;
    qint64 timeoutSeconds = 30; // at least 1
    QString modelOverride;      // empty: the agent's own default model
    AgentTransportPreference preferredTransport = AgentTransportPreference::automatic;

    friend bool operator==(const CLIAgentSettings&, const CLIAgentSettings&) = default;
};

} // namespace rezuror
