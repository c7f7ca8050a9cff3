/*
 * Turns the settings into one process run and reports its outcome as text. The configuration step
 * is static and starts nothing, so a bad selection is reported before any process exists. Its
 * errors and those of the run are both wrapped in CLIAgentProbeFailure, which lets the message
 * step treat them alike.
 */
#include "refinement/CLIAgentProbeTester.h"

#include "refinement/CLIAgentRewriter.h"
#include "refinement/CustomCommandArguments.h"

namespace rezuror {

namespace {

// Counted in UTF-16 units, as QString::size does; the added dots are not included, so a 200-unit
// answer is shown as 183.
constexpr qsizetype shownAnswerCharacters = 180;

} // namespace

std::expected<CLIAgentProbeTester::ProcessConfiguration, CLIAgentProbeTesterError>
CLIAgentProbeTester::processConfiguration(const CLIAgentSettings& settings,
                                          const std::vector<CLIAgentDetectedAgent>& detectedAgents,
                                          const QString& prompt)
{
    const QString selection = settings.selectedAgentID.trimmed();
    if (selection.isEmpty() || selection == QLatin1String("none")) {
        return std::unexpected(CLIAgentProbeTesterError::noAgentSelected());
    }
    if (selection == QLatin1String("custom")) {
        const QString path = settings.customCommandPath.trimmed();
        if (path.isEmpty()) {
            return std::unexpected(CLIAgentProbeTesterError::customCommandPathMissing());
        }
        // A custom command has no known prompt flag, so it gets the prompt on standard input.
        return ProcessConfiguration{path, splitCustomCommandArguments(settings.customArguments),
                                    prompt};
    }
    for (const CLIAgentDetectedAgent& agent : detectedAgents) {
        if (agent.id == selection) {
            // The flag and prompt come last. For claude with the override "opus" the arguments are
            // --print --model opus -p and then the prompt; no standard input is set.
            return ProcessConfiguration{agent.executablePath,
                                        agent.argumentsWithModelOverride(settings.modelOverride) +
                                            QStringList{agent.promptFlag, prompt},
                                        std::nullopt};
        }
    }
    // Also reached when the settings still name an agent that is absent from the list passed in.
    return std::unexpected(CLIAgentProbeTesterError::selectedAgentUnavailable(selection));
}

std::expected<QString, CLIAgentProbeFailure>
CLIAgentProbeTester::probeSelectedAgent(const CLIAgentSettings& settings,
                                        const std::vector<CLIAgentDetectedAgent>& detectedAgents,
                                        const QString& prompt) const
{
    QString trimmedPrompt = prompt.trimmed();
    // A blank prompt is replaced before the configuration is built, so the agent is not started
    // with an empty one.
    if (trimmedPrompt.isEmpty()) {
        trimmedPrompt = defaultPrompt();
    }
    const auto configuration = processConfiguration(settings, detectedAgents, trimmedPrompt);
    if (!configuration) {
        return std::unexpected(CLIAgentProbeFailure{configuration.error()});
    }
    // Stays absent when the prompt travels as an argument, which keeps "no input" distinct from
    // empty input.
    std::optional<QByteArray> input;
    if (configuration->standardInput) {
        input = configuration->standardInput->toUtf8();
    }
    const auto answer =
        CLIAgentRewriter::runAgent({configuration->executablePath, configuration->arguments,
                                    std::move(input), std::nullopt, std::nullopt, std::nullopt},
                                   timeout_);
    if (!answer) {
        return std::unexpected(CLIAgentProbeFailure{answer.error()});
    }
    return *answer;
}

QString
CLIAgentProbeTester::resultMessage(const std::expected<QString, CLIAgentProbeFailure>& result)
{
    if (!result) {
        return result.error().description();
    }
    QString shown = *result;
    if (shown.size() > shownAnswerCharacters) {
        shown = shown.left(shownAnswerCharacters) + QStringLiteral("...");
    }
    return QStringLiteral("Agent test succeeded: ") + shown;
}

} // namespace rezuror
