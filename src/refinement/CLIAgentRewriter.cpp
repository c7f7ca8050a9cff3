#include "refinement/CLIAgentRewriter.h"

#include "platform/foundation/PrivateFiles.h"
#include "platform/process/ChildProcessRunner.h"
#include "refinement/CustomCommandArguments.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace rezuror {
namespace {

constexpr std::chrono::milliseconds terminationGrace{1000};

bool isRunnableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

void writeLogIfNeeded(const QByteArray& bytes, const std::optional<QString>& path)
{
    if (!path) {
        return;
    }
    // A log is a convenience for the user: failing to write one must not fail the rewrite.
    QDir().mkpath(QFileInfo(*path).absolutePath());
    (void)platform::writeFileAtomically(*path, bytes);
}

} // namespace

QString CLIAgentRewriter::promptPayload(const QString& instruction, const QString& transcript)
{
    return instruction + QStringLiteral("\n\nTranscript:\n") + transcript;
}

std::expected<QString, TranscriptRewriteError>
CLIAgentRewriter::rewrite(const QString& transcript, const QString& instruction,
                          std::chrono::milliseconds timeout)
{
    return rewrite(promptPayload(instruction, transcript), timeout);
}

std::expected<QStringList, CLIAgentError>
CLIAgentRewriter::resolvedArguments(const QString& payload) const
{
    if (inputStrategy == CLIAgentInputStrategy::standardInput) {
        return arguments;
    }
    if (!promptArgumentFlag || promptArgumentFlag->trimmed().isEmpty()) {
        return std::unexpected(CLIAgentError::invalidPromptArgumentFlag());
    }
    return arguments + QStringList{*promptArgumentFlag, payload};
}

std::optional<CLIAgentRewriter>
CLIAgentRewriter::configured(const CLIAgentSettings& settings,
                             const std::vector<CLIAgentDetectedAgent>& detectedAgents)
{
    const QString selection = settings.selectedAgentID.trimmed();
    if (selection.isEmpty() || selection == QLatin1String("none")) {
        return std::nullopt;
    }
    CLIAgentRewriter rewriter;
    if (selection == QLatin1String("custom")) {
        const QString path = settings.customCommandPath.trimmed();
        if (path.isEmpty()) {
            return std::nullopt;
        }
        rewriter.executablePath = path;
        rewriter.arguments = splitCustomCommandArguments(settings.customArguments);
        rewriter.inputStrategy = CLIAgentInputStrategy::standardInput;
        return rewriter;
    }
    for (const CLIAgentDetectedAgent& agent : detectedAgents) {
        if (agent.id == selection) {
            rewriter.executablePath = agent.executablePath;
            rewriter.arguments = agent.argumentsWithModelOverride(settings.modelOverride);
            rewriter.promptArgumentFlag = agent.promptFlag;
            rewriter.inputStrategy = CLIAgentInputStrategy::promptArgument;
            return rewriter;
        }
    }
    return std::nullopt;
}

std::expected<QString, TranscriptRewriteError>
CLIAgentRewriter::rewrite(const QString& payload, std::chrono::milliseconds timeout)
{
    const auto vector = resolvedArguments(payload);
    if (!vector) {
        // A missing executable is reported first, as a run would find it before the flag.
        if (!isRunnableFile(executablePath)) {
            return std::unexpected(TranscriptRewriteError::agent(CLIAgentError::agentNotFound()));
        }
        return std::unexpected(TranscriptRewriteError::agent(vector.error()));
    }
    std::optional<QByteArray> input;
    if (inputStrategy == CLIAgentInputStrategy::standardInput) {
        input = payload.toUtf8();
    }
    return runAgent({executablePath, *vector, std::move(input), currentDirectoryPath,
                     standardOutputLogPath, standardErrorLogPath},
                    timeout);
}

std::expected<QString, TranscriptRewriteError>
CLIAgentRewriter::runAgent(const AgentLaunch& launch, std::chrono::milliseconds timeout)
{
    const auto fail = [](CLIAgentError error) {
        return std::unexpected(TranscriptRewriteError::agent(std::move(error)));
    };
    if (!isRunnableFile(launch.executablePath)) {
        return fail(CLIAgentError::agentNotFound());
    }

    platform::ChildProcessRequest request;
    request.executablePath = launch.executablePath;
    request.arguments = launch.arguments;
    request.workingDirectory = launch.workingDirectory;
    request.standardInput = launch.standardInput;
    // The agent is the user's own program run for the user: it gets the session it would
    // have in a terminal (its key or login may come from there), not this program's settings.
    request.environment = platform::ChildProcessEnvironment::userSession();
    request.timeout = std::max(timeout, std::chrono::milliseconds(0));
    request.terminationGrace = terminationGrace;
    const auto outcome = platform::ChildProcessRunner::run(request);
    if (!outcome) {
        const platform::ChildProcessError& error = outcome.error();
        if (error.kind == platform::ChildProcessError::Kind::timedOut) {
            return fail(CLIAgentError::timedOut());
        }
        // The file vanished or lost its permission between the check and the start.
        if (error.systemError == ENOENT || error.systemError == EACCES ||
            error.systemError == ENOTDIR) {
            return fail(CLIAgentError::agentNotFound());
        }
        return fail(CLIAgentError::processSpawnFailed(error.systemMessage()));
    }
    writeLogIfNeeded(outcome->standardOutput, launch.standardOutputLogPath);
    writeLogIfNeeded(outcome->standardError, launch.standardErrorLogPath);
    // An agent may answer without reading all of its input, or fail before it reads any: a
    // closed input (EPIPE) is its own choice, and its exit status and answer say how the run
    // went. Any other write error means the prompt never reached it.
    if (outcome->standardInputError && *outcome->standardInputError != EPIPE) {
        return std::unexpected(TranscriptRewriteError::other(
            QStringLiteral("Couldn't write the prompt to the CLI agent: ") +
            platform::ChildProcessError::messageFor(*outcome->standardInputError)));
    }
    // A child ended by a signal counts as failed too; its code is then 128 plus the signal.
    if (!outcome->succeeded()) {
        return fail(CLIAgentError::executionFailed(outcome->exitCode));
    }
    // Invalid UTF-8 sequences become U+FFFD rather than failing the rewrite. The text is only
    // ever shown or inserted, never run.
    const QString text = QString::fromUtf8(outcome->standardOutput).trimmed();
    if (text.isEmpty()) {
        return fail(CLIAgentError::emptyOutput());
    }
    return text;
}

} // namespace rezuror
