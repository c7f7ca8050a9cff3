#pragma once

#include <QString>

#include <chrono>

namespace rezuror {

// Why a child process gave no result: it could not be started, or it ran past its time
// limit and was stopped together with its process group.
struct ExternalCommandExecutionError {
    enum class Kind { launchFailed, timedOut };

    Kind kind = Kind::launchFailed;
    QString path;                         // the executable
    QString message;                      // launchFailed: the system's reason
    std::chrono::milliseconds timeout{0}; // timedOut: the limit that passed

    static ExternalCommandExecutionError launchFailed(QString path, QString message)
    {
        return {Kind::launchFailed, std::move(path), std::move(message), {}};
    }
    static ExternalCommandExecutionError timedOut(QString path, std::chrono::milliseconds timeout)
    {
        return {Kind::timedOut, std::move(path), {}, timeout};
    }

    // The user-facing sentence.
    QString description() const;

    friend bool operator==(const ExternalCommandExecutionError&,
                           const ExternalCommandExecutionError&) = default;
};

} // namespace rezuror
