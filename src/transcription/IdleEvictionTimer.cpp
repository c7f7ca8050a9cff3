#include "transcription/IdleEvictionTimer.h"

namespace rezuror {

IdleEvictionTimer::IdleEvictionTimer() : thread_([this] { loop(); })
{
}

IdleEvictionTimer::~IdleEvictionTimer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void IdleEvictionTimer::runAfter(std::chrono::milliseconds delay, std::function<void()> callback)
{
    {
        std::lock_guard lock(mutex_);
        entries_.push(Entry{Clock::now() + delay, nextOrder_++, std::move(callback)});
    }
    changed_.notify_all();
}

void IdleEvictionTimer::loop()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (entries_.empty()) {
            changed_.wait(lock);
            continue;
        }
        // A copy: the wait releases the lock, and a `runAfter` meanwhile may move the queue's
        // storage, which a reference into it would then point into freed memory.
        const Clock::time_point due = entries_.top().due;
        if (Clock::now() < due) {
            changed_.wait_until(lock, due);
            continue;
        }
        std::function<void()> callback = entries_.top().callback;
        entries_.pop();
        lock.unlock();
        callback();
        lock.lock();
    }
}

} // namespace rezuror
