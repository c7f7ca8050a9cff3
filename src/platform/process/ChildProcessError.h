#pragma once

#include <QString>

#include <chrono>

namespace rezuror::platform {

// Why a child gave no outcome: it could not be started (`systemError` is the errno of the
// failure, for example ENOENT or EACCES), or it ran past its time-out and its process group
// was stopped.
struct ChildProcessError {
    enum class Kind { spawnFailed, timedOut };

    Kind kind = Kind::spawnFailed;
    int systemError = 0;
    std::chrono::milliseconds timeout{0};

    static ChildProcessError spawnFailed(int systemError)
    {
        return {Kind::spawnFailed, systemError, {}};
    }
    static ChildProcessError timedOut(std::chrono::milliseconds timeout)
    {
        return {Kind::timedOut, 0, timeout};
    }

    // The system's sentence for `systemError` ("No such file or directory").
    QString systemMessage() const { return messageFor(systemError); }
    static QString messageFor(int systemError);

    friend bool operator==(const ChildProcessError&, const ChildProcessError&) = default;
};

} // namespace rezuror::platform
