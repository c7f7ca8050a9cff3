#include "refinement/CLIAgentRewriter.h"

#include "platform/foundation/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <climits>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace rezuror {
namespace {

constexpr int terminationGraceMilliseconds = 1000;

QProcessEnvironment childEnvironment()
{
    // Agents need the user's own environment (their logins, PATH, HOME), but never this
    // program's settings, which may carry keys.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("REZUROR_"))) {
            environment.remove(name);
        }
    }
    return environment;
}

// SIGTERM to the child's group, then SIGKILL when it is still there after the grace period.
void terminateGroup(QProcess& process)
{
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    const auto group = static_cast<pid_t>(process.processId());
    ::kill(-group, SIGTERM);
    if (!process.waitForFinished(terminationGraceMilliseconds)) {
        ::kill(-group, SIGKILL);
        process.waitForFinished(terminationGraceMilliseconds);
    }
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

std::expected<QString, TranscriptRewriteError>
CLIAgentRewriter::rewrite(const QString& payload, std::chrono::milliseconds timeout)
{
    const auto fail = [](CLIAgentError error) {
        return std::unexpected(TranscriptRewriteError::agent(std::move(error)));
    };

    const QFileInfo executable(executablePath);
    if (!executable.isFile() || !executable.isExecutable()) {
        return fail(CLIAgentError::agentNotFound());
    }
    const auto vector = resolvedArguments(payload);
    if (!vector) {
        return fail(vector.error());
    }

    QProcess process;
    process.setProgram(executablePath);
    process.setArguments(*vector);
    if (currentDirectoryPath) {
        process.setWorkingDirectory(*currentDirectoryPath);
    }
    process.setProcessEnvironment(childEnvironment());
    if (inputStrategy != CLIAgentInputStrategy::standardInput) {
        process.setStandardInputFile(QProcess::nullDevice());
    }
    // Its own group, so that the time-out ends whatever the agent started as well.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        const QFileInfo recheck(executablePath);
        if (!recheck.exists() || !recheck.isExecutable()) {
            return fail(CLIAgentError::agentNotFound());
        }
        return fail(CLIAgentError::processSpawnFailed(process.errorString()));
    }

    if (inputStrategy == CLIAgentInputStrategy::standardInput) {
        const QByteArray input = payload.toUtf8();
        if (process.write(input) != input.size()) {
            const QString reason = process.errorString();
            terminateGroup(process);
            return std::unexpected(TranscriptRewriteError::other(reason));
        }
        // QProcess hands the bytes over while it waits below, so a payload larger than the
        // pipe reaches an agent that reads it.
        process.closeWriteChannel();
    }

    const auto limit = std::max<std::chrono::milliseconds::rep>(0, timeout.count());
    if (!process.waitForFinished(
            static_cast<int>(std::min<std::chrono::milliseconds::rep>(limit, INT_MAX)))) {
        if (process.state() != QProcess::NotRunning) {
            terminateGroup(process);
            return fail(CLIAgentError::timedOut());
        }
    }

    const QByteArray standardOutput = process.readAllStandardOutput();
    const QByteArray standardError = process.readAllStandardError();
    writeLogIfNeeded(standardOutput, standardOutputLogPath);
    writeLogIfNeeded(standardError, standardErrorLogPath);
    // A child ended by a signal counts as failed too; its code is then the signal number.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return fail(CLIAgentError::executionFailed(process.exitCode()));
    }
    // Invalid UTF-8 sequences become U+FFFD rather than failing the rewrite.
    const QString text = QString::fromUtf8(standardOutput).trimmed();
    if (text.isEmpty()) {
        return fail(CLIAgentError::emptyOutput());
    }
    return text;
}

} // namespace rezuror
