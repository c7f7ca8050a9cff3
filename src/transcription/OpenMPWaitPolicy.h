#pragma once

namespace rezuror {

// How the engine's worker threads wait. ggml runs its CPU workers on the OpenMP runtime,
// and every step of a graph ends at an OpenMP barrier. By default the runtime's threads
// spin there; on a machine whose cores are all busy the spinning threads take the time the
// thread being waited for needs, and one dictation took forty seconds instead of half a
// second. Waiting passively (sleeping at once) keeps a loaded machine responsive at a
// small cost on an idle one.
//
// The runtime (libgomp) reads its settings with getenv() once, from its own constructor,
// while the program's libraries are loaded: before main(), and before any constructor of
// ours that could set the variable. It is loaded through more than one library (ggml,
// and the resampler's own dependency on it), so no link order puts a constructor of ours
// first. Instead each program that runs the engine links the object library
// rezuror_openmp_wait_policy, which defines the program's own getenv(): the dynamic linker
// binds every library's getenv to the program's, so the runtime is told "passive" when the
// user chose neither a policy nor a spin count. Every other name is looked up exactly as
// the C library does. The environment itself is left as the user's: a child the program
// starts waits as it would have.
class OpenMPWaitPolicy {
public:
    static constexpr const char* variable = "OMP_WAIT_POLICY";
    static constexpr const char* passive = "passive";
    // The runtime's own spin count: a user who sets it has chosen how the threads wait.
    static constexpr const char* spinCountVariable = "GOMP_SPINCOUNT";

    // Whether the user left the choice to the program: the environment holds neither the
    // policy nor the spin count.
    static bool choosesForTheUser(char** environment);
    // What the program's getenv answers for `name` given the environment the C library
    // holds: that environment's value, else "passive" for the wait policy when the user left
    // the choice to the program, else none.
    static const char* answer(const char* name, char** environment);
};

} // namespace rezuror
