#include "transcription/IdleEvictionTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// Collects the order in which callbacks ran and lets the test wait for a count.
class RunLog {
public:
    std::function<void()> recorder(int label)
    {
        return [this, label] {
            std::lock_guard lock(mutex_);
            labels_.push_back(label);
            changed_.notify_all();
        };
    }

    std::vector<int> waitFor(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return labels_.size() >= count; });
        return labels_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> labels_;
};

// The timer thread sleeps until its earliest callback is due while new callbacks arrive:
// each arrival may move the queue's storage. Every callback still runs, once, in order of
// its due time (under AddressSanitizer this also proves the wait never reads moved-out
// storage).
TEST(IdleEvictionTimer, CallbacksAddedWhileItWaitsRunOnceInDueOrder)
{
    RunLog log;
    IdleEvictionTimer timer;
    timer.runAfter(1500ms, log.recorder(100));
    // Let the timer thread start its wait on the first entry.
    std::this_thread::sleep_for(50ms);
    for (int index = 0; index < 8; ++index) {
        // Later indexes are due sooner, so each one becomes the head of the queue.
        timer.runAfter(std::chrono::milliseconds(1000 - 100 * index), log.recorder(index));
    }
    const std::vector<int> ran = log.waitFor(9, 10s);
    EXPECT_EQ(ran, (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0, 100}));
}

TEST(IdleEvictionTimer, DestroyingItDropsCallbacksNotYetDue)
{
    RunLog log;
    {
        IdleEvictionTimer timer;
        timer.runAfter(0ms, log.recorder(1));
        timer.runAfter(1h, log.recorder(2));
        EXPECT_EQ(log.waitFor(1, 10s), std::vector<int>{1});
    }
    EXPECT_EQ(log.waitFor(2, 100ms), std::vector<int>{1});
}

} // namespace
} // namespace rezuror
