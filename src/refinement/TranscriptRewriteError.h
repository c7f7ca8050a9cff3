#pragma once

#include "refinement/CLIAgentError.h"

#include <QString>

#include <optional>

namespace rezuror {

// What a rewrite fails with: an agent error, or another failure (for example writing the
// agent's input) that carries only its description.
struct TranscriptRewriteError {
    std::optional<CLIAgentError> agentError;
    QString otherDescription;

    static TranscriptRewriteError agent(CLIAgentError error) { return {std::move(error), {}}; }
    static TranscriptRewriteError other(QString description)
    {
        return {std::nullopt, std::move(description)};
    }

    QString description() const
    {
        return agentError ? agentError->description() : otherDescription;
    }

    friend bool operator==(const TranscriptRewriteError&, const TranscriptRewriteError&) = default;
};

} // namespace rezuror
