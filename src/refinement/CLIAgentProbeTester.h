#pragma once

#include "refinement/CLIAgentDetectedAgent.h"
#include "refinement/CLIAgentProbeTesterError.h"
#include "refinement/CLIAgentSettings.h"
#include "refinement/TranscriptRewriteError.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

namespace rezuror {

// A probe that did not return an answer: it could not start, or the run failed.
struct CLIAgentProbeFailure {
    std::variant<CLIAgentProbeTesterError, TranscriptRewriteError> reason;

    QString description() const
    {
        return std::visit([](const auto& error) { return error.description(); }, reason);
    }

    friend bool operator==(const CLIAgentProbeFailure&, const CLIAgentProbeFailure&) = default;
};

class CLIAgentProbeTesting {
public:
    virtual ~CLIAgentProbeTesting() = default;
    // Runs the selected engine once with the prompt and returns its answer, trimmed.
    // Blocking: callers run it off the GUI thread.
    virtual std::expected<QString, CLIAgentProbeFailure>
    probeSelectedAgent(const CLIAgentSettings& settings,
                       const std::vector<CLIAgentDetectedAgent>& detectedAgents,
                       const QString& prompt) const = 0;
};

// Runs the engine the settings select, once, the way a rewrite would run it, with its own
// time-out (the settings' time-out plays no part). It detects nothing itself.
class CLIAgentProbeTester final : public CLIAgentProbeTesting {
public:
    struct ProcessConfiguration {
        QString executablePath;
        QStringList arguments;
        std::optional<QString> standardInput;

        friend bool operator==(const ProcessConfiguration&, const ProcessConfiguration&) = default;
    };

    static constexpr std::chrono::seconds settingsTestTimeout{15};
    static QString defaultPrompt() { return QStringLiteral("Respond with OK"); }

    explicit CLIAgentProbeTester(std::chrono::milliseconds timeout = settingsTestTimeout)
        : timeout_(timeout)
    {
    }

    std::expected<QString, CLIAgentProbeFailure>
    probeSelectedAgent(const CLIAgentSettings& settings,
                       const std::vector<CLIAgentDetectedAgent>& detectedAgents,
                       const QString& prompt) const override;

    static std::expected<ProcessConfiguration, CLIAgentProbeTesterError>
    processConfiguration(const CLIAgentSettings& settings,
                         const std::vector<CLIAgentDetectedAgent>& detectedAgents,
                         const QString& prompt);

    // What the settings show for a probe: "Agent test succeeded: " and the answer (its first
    // 180 characters and "..." when longer), or the failure's description.
    static QString resultMessage(const std::expected<QString, CLIAgentProbeFailure>& result);

private:
    std::chrono::milliseconds timeout_;
};

} // namespace rezuror
