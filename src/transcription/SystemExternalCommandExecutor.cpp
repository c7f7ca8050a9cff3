/*
 * Runs one external command through the shared child-process runner and translates the outcome
 * into the executor's own types. The stored configuration supplies environment and time limits;
 * the caller supplies program and arguments. A timeout becomes timedOut and any other runner error
 * becomes launchFailed. The exit code is passed on without being judged, so callers must check it.
 */
#include "transcription/SystemExternalCommandExecutor.h"

#include "platform/process/ChildProcessRunner.h"

#include <QDir>

namespace rezuror {

QStringList SystemExternalCommandExecutor::minimalEnvironment()
{
    // The converters are system tools: a fixed search path, whatever the user's PATH holds.
    QStringList environment = platform::ChildProcessEnvironment::minimal();
    // Drop any inherited PATH entry first, so that the fixed one added below is the only one in
    // the list.
    environment.removeIf(
        [](const QString& entry) { return entry.startsWith(QLatin1String("PATH=")); });
    environment << QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin");
    return environment;
}

std::expected<ExternalCommandResult, ExternalCommandExecutionError>
SystemExternalCommandExecutor::run(const QString& executablePath, const QStringList& arguments)
{
    platform::ChildProcessRequest request;
    request.executablePath = executablePath;
    request.arguments = arguments;
    request.environment = configuration_.environment;
    // The converter's paths may be relative to this program's folder.
    request.workingDirectory = QDir::currentPath();
    request.timeout = configuration_.timeout;
    request.terminationGrace = configuration_.terminationGrace;
    const auto outcome = platform::ChildProcessRunner::run(request);
    if (!outcome) {
        if (outcome.error().kind == platform::ChildProcessError::Kind::timedOut) {
            return std::unexpected(
                ExternalCommandExecutionError::timedOut(executablePath, configuration_.timeout));
        }
        return std::unexpected(ExternalCommandExecutionError::launchFailed(
            executablePath, outcome.error().systemMessage()));
    }
    // Bytes that are not valid UTF-8 turn into replacement characters here instead of failing the
    // call.
    return ExternalCommandResult{outcome->exitCode, QString::fromUtf8(outcome->standardOutput),
                                 QString::fromUtf8(outcome->standardError)};
}

} // namespace rezuror
