/*
 * Supplies a sleep that a stop request can end early, and millisecond readings of the monotonic
 * clock.
 */
#include "gateway/DictationV2Timing.h"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

#include <time.h>

namespace rezuror {

DictationV2Timing::~DictationV2Timing() = default;
DictationV2Clock::~DictationV2Clock() = default;

bool SystemDictationV2Timing::sleep(quint64 milliseconds, std::stop_token stop)
{
    using Duration = std::chrono::milliseconds;
    // Far beyond any real wait: the longest the steady clock can add without overflow.
    const quint64 longest = quint64(std::numeric_limits<Duration::rep>::max() / 1000000);
    const Duration wait(static_cast<Duration::rep>(std::min(milliseconds, longest)));
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate never holds, so a spurious wake-up goes back to waiting; only the time limit
    // or a stop ends it.
    wake.wait_for(lock, stop, wait, [] { return false; });
    return !stop.stop_requested();
}

quint64 SystemDictationV2Clock::nowMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The division drops the fraction: 12 s and 345678901 ns give 12345.
    return quint64(now.tv_sec) * 1000 + quint64(now.tv_nsec) / 1000000;
}

} // namespace rezuror
