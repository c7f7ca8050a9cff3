#pragma once

#include "platform/process/ChildProcessError.h"
#include "platform/process/ChildProcessOutcome.h"
#include "platform/process/ChildProcessRequest.h"

#include <expected>

#include <sys/types.h>

namespace rezuror::platform {

// Runs one program to its end and collects what it printed. Every child program this
// application starts goes through here:
// - started with posix_spawn from an argument list, never through a shell;
// - in a process group of its own, with default signal handling and an empty signal mask;
// - with no descriptors of this process besides its three standard ones;
// - standard output and standard error drained the whole time it runs, so large outputs
//   never stall it; its standard input written inside the time-out, without blocking;
// - past the time-out the whole group gets SIGTERM and, after the grace period, SIGKILL;
//   the child is always reaped before `run` returns, so no zombie is left;
// - the group ends with this program however the program ends: a small reaper process leads
//   it and takes it down when the thread that started it is gone (a crash or SIGKILL too),
//   and an orderly end stops every run (`stopAllRuns`).
// Blocking: call it off the GUI thread. Runs share nothing, so several may go at once.
class ChildProcessRunner {
public:
    ChildProcessRunner() = delete;

    static std::expected<ChildProcessOutcome, ChildProcessError>
    run(const ChildProcessRequest& request);

    // The program ends: every run going on gets SIGTERM for its whole group, SIGKILL after
    // `grace`, and no run starts any more (it fails at once with ECANCELED). Returns once the
    // runs have let go of their children or the grace has passed.
    static void stopAllRuns(std::chrono::milliseconds grace);

    // Starts a program that goes on by itself (a settings window) and returns its process
    // id without waiting. It starts as `run` starts its children: from the argument list,
    // in a group of its own, with exactly the request's environment and no descriptors but
    // its standard three, which read and write /dev/null. It starts in the request's folder,
    // or the home folder. There is no time-out and no standard input; a thread of this
    // process waits for its end, so it is reaped and leaves no zombie.
    static std::expected<pid_t, ChildProcessError>
    startDetached(const ChildProcessRequest& request);
};

} // namespace rezuror::platform
