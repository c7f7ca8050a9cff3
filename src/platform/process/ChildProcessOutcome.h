#pragma once

#include <QByteArray>

#include <optional>

namespace rezuror::platform {

// A child that ran to its end (by itself, not stopped by the time-out).
struct ChildProcessOutcome {
    int exitCode = 0;                     // exit status; 128 plus the signal when signalled
    std::optional<int> terminatingSignal; // present when a signal ended it
    QByteArray standardOutput;
    QByteArray standardError;
    // The system error (errno) that ended writing its standard input early, for example
    // EPIPE when the child closed its input before reading all of it. The run itself still
    // completed; callers decide whether that matters.
    std::optional<int> standardInputError;

    bool succeeded() const { return exitCode == 0 && !terminatingSignal; }
};

} // namespace rezuror::platform
