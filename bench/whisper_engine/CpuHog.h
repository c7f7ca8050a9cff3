#pragma once

#include <sys/types.h>

#include <vector>

namespace rezuror::bench {

// Busy child processes that keep every core occupied, as other programs compiling would.
// They run at the user's normal priority and are killed when the hog stops or is destroyed
// (and by the kernel if this process dies first).
class CpuHog {
public:
    CpuHog() = default;
    ~CpuHog();
    CpuHog(const CpuHog&) = delete;
    CpuHog& operator=(const CpuHog&) = delete;

    // Starts `processes` busy children; false when one could not be started (the others
    // are stopped again).
    bool start(int processes);
    void stop();
    int running() const { return static_cast<int>(children_.size()); }

private:
    std::vector<pid_t> children_;
};

} // namespace rezuror::bench
