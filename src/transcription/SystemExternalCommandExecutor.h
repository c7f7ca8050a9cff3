#pragma once

#include "transcription/ExternalCommandExecuting.h"

#include <QStringList>

#include <chrono>

namespace rezuror {

// Runs the child through the shared child-process runner, with standard input from
// /dev/null, in this program's working folder and with only the environment in its
// configuration. When the time limit passes the call fails with `timedOut`.
class SystemExternalCommandExecutor final : public ExternalCommandExecuting {
public:
    struct Configuration {
        std::chrono::milliseconds timeout{std::chrono::seconds(120)};
        std::chrono::milliseconds terminationGrace{std::chrono::seconds(2)};
        // "NAME=value" entries; never the program's secret-bearing variables.
        QStringList environment = minimalEnvironment();
    };

    // The explicit child environment of the shared runner, with a fixed system PATH.
    static QStringList minimalEnvironment();

    SystemExternalCommandExecutor() = default;
    explicit SystemExternalCommandExecutor(Configuration configuration)
        : configuration_(std::move(configuration))
    {
    }

    std::expected<ExternalCommandResult, ExternalCommandExecutionError>
    run(const QString& executablePath, const QStringList& arguments) override;

private:
    Configuration configuration_;
};

} // namespace rezuror
