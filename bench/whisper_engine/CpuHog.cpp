/*
 * Forks child processes that spin in an endless loop and keeps their pids, so that stop() can kill
 * and reap exactly those children.
 */
#include "CpuHog.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rezuror::bench {

CpuHog::~CpuHog()
{
    stop();
}

bool CpuHog::start(int processes)
{
    for (int i = 0; i < processes; ++i) {
        const pid_t child = fork();
        if (child < 0) {
            stop();
            return false;
        }
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Only async-signal-safe work from here on: a pure arithmetic loop.
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin * 6364136223846793005UL + 1442695040888963407UL;
        }
        children_.push_back(child);
    }
    return true;
}

void CpuHog::stop()
{
    // All children are signalled before any is waited for, so they die together; waitpid then
    // reaps them, leaving no zombies.
    for (const pid_t child : children_)
        kill(child, SIGKILL);
    for (const pid_t child : children_)
        waitpid(child, nullptr, 0);
    children_.clear();
}

} // namespace rezuror::bench
