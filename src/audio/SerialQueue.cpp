/*
 * Runs tasks on one worker thread, fed through a deque that a mutex guards. Submitting appends and
 * wakes the worker, which takes tasks from the front; the destructor sets a stop flag and joins.
 */
#include "audio/SerialQueue.h"

#include <pthread.h>

namespace rezuror {

SerialQueue::SerialQueue(QString label)
    : label_(std::move(label))
{
    thread_ = std::thread([this] { run(); });
    // Thread names are limited to 15 bytes; the end of the label is the telling part.
    const QByteArray name = label_.toUtf8().right(15);
    pthread_setname_np(thread_.native_handle(), name.constData());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard guard(mutex_);
        tasks_.push_back(std::move(task));
    }
    changed_.notify_one();
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == threadID_.load();
}

void SerialQueue::run()
{
    threadID_.store(std::this_thread::get_id());
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock guard(mutex_);
            changed_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
            // Woken with nothing queued means stopping; while tasks remain, the flag alone does
            // not end the loop.
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs unlocked, so a task may itself call async().
        task();
    }
}

} // namespace rezuror
