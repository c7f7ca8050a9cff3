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
        if (Clock::now() < entries_.top().due) {
            changed_.wait_until(lock, entries_.top().due);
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
