#pragma once

namespace rezuror {

// How the engine's worker threads wait. ggml runs its CPU workers on the OpenMP runtime,
// and every step of a graph ends at an OpenMP barrier. By default the runtime's threads
// spin there; on a machine whose cores are all busy the spinning threads take the time the
// thread being waited for needs, and one dictation took forty seconds instead of half a
// second. Waiting passively (sleeping at once) keeps a loaded machine responsive at a
// small cost on an idle one.
//
// The runtime reads its settings from the environment once, when it is loaded, which is
// before main() runs: setting the variable later has no effect on this process.
class OpenMPWaitPolicy {
public:
    static constexpr const char* variable = "OMP_WAIT_POLICY";
    static constexpr const char* passive = "passive";

    // Called first thing in main(). When the variable is unset, sets it to passive and
    // replaces the process image with the same program and arguments, so that the runtime
    // starts with it; returns only when the variable was already set (the user's own
    // choice is kept) or when the program cannot be started again (then the runtime's
    // defaults stay in force).
    static void applyBeforeRuntimeStarts(char** argv);
};

} // namespace rezuror
