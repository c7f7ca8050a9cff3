#pragma once

#include "transcription/ExternalCommandExecuting.h"

#include <QStringList>

#include <chrono>

namespace rezuror {

// Runs the child in a process group of its own, with standard input from /dev/null, no
// inherited file descriptors and only the environment in its configuration. Both output
// pipes are drained while it runs. When the time limit passes, the group gets SIGTERM and,
// after the grace period, SIGKILL; the call then fails with `timedOut`.
class SystemExternalCommandExecutor final : public ExternalCommandExecuting {
public:
    struct Configuration {
        std::chrono::milliseconds timeout{std::chrono::seconds(120)};
        std::chrono::milliseconds terminationGrace{std::chrono::seconds(2)};
        // "NAME=value" entries; never the program's secret-bearing variables.
        QStringList environment = minimalEnvironment();
    };

    // A fixed PATH plus the locale and temporary-folder variables of this process.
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
