/*
 * Runs tasks in order on one detached worker thread. The queue and its worker share a
 * mutex-guarded state block: async adds to it, the worker takes from its front, and the destructor
 * only marks it closed.
 */
#include "delivery/SmartInsertionSerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace rezuror {

struct SmartInsertionSerialQueue::Shared {
    std::mutex mutex;
    std::condition_variable available;
    std::deque<std::function<void()>> tasks;
    bool closed = false;
};

SmartInsertionSerialQueue::SmartInsertionSerialQueue(QString label)
    : label_(std::move(label)), shared_(std::make_shared<Shared>())
{
    // Captures the shared state and not `this`, so the worker can outlive the queue object.
    std::thread worker([shared = shared_] {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(shared->mutex);
                shared->available.wait(lock,
                                       [&] { return shared->closed || !shared->tasks.empty(); });
                // Empty after the wait means closed. Tasks queued before closing are therefore
                // still run before the thread ends.
                if (shared->tasks.empty()) {
                    return;
                }
                task = std::move(shared->tasks.front());
                shared->tasks.pop_front();
            }
            // Runs with the mutex released, so a task may itself call async.
            task();
        }
    });
    // Thread names are limited to 15 bytes: keep the end of the label, which says what
    // the queue is for ("ax-capture", "ax-write").
    const QByteArray name = label_.toUtf8().right(15);
    // Must come before detach, after which the handle no longer refers to the thread.
    pthread_setname_np(worker.native_handle(), name.constData());
    worker.detach();
}

SmartInsertionSerialQueue::~SmartInsertionSerialQueue()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
    }
    shared_->available.notify_all();
}

void SmartInsertionSerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->tasks.push_back(std::move(task));
    }
    shared_->available.notify_one();
}

} // namespace rezuror
