#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace rezuror {

// Runs callbacks after a delay on one thread of its own. Destroying the timer drops the
// callbacks that have not run yet and waits for a running one to finish.
class IdleEvictionTimer {
public:
    IdleEvictionTimer();
    ~IdleEvictionTimer();
    IdleEvictionTimer(const IdleEvictionTimer&) = delete;
    IdleEvictionTimer& operator=(const IdleEvictionTimer&) = delete;

    void runAfter(std::chrono::milliseconds delay, std::function<void()> callback);

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Clock::time_point due;
        unsigned long long order; // keeps callbacks due at the same time in call order
        std::function<void()> callback;
        bool operator>(const Entry& other) const
        {
            return due != other.due ? due > other.due : order > other.order;
        }
    };

    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> entries_;
    unsigned long long nextOrder_ = 0;
    bool stopping_ = false;
    std::thread thread_; // last: starts after, and stops before, the state above
};

} // namespace rezuror
