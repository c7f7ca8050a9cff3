#pragma once

#include "platform/process/ChildProcessError.h"
#include "platform/process/ChildProcessOutcome.h"
#include "platform/process/ChildProcessRequest.h"

#include <expected>

namespace rezuror::platform {

// Runs one program to its end and collects what it printed. Every child program this
// application starts goes through here:
// - started with posix_spawn from an argument list, never through a shell;
// - in a process group of its own, with default signal handling and an empty signal mask;
// - with no descriptors of this process besides its three standard ones;
// - standard output and standard error drained the whole time it runs, so large outputs
//   never stall it; its standard input written inside the time-out, without blocking;
// - past the time-out the whole group gets SIGTERM and, after the grace period, SIGKILL;
//   the child is always reaped before `run` returns, so no zombie is left.
// Blocking: call it off the GUI thread. Runs share nothing, so several may go at once.
class ChildProcessRunner {
public:
    ChildProcessRunner() = delete;

    static std::expected<ChildProcessOutcome, ChildProcessError>
    run(const ChildProcessRequest& request);
};

} // namespace rezuror::platform
