#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace rezuror {

// A named worker thread that runs submitted tasks one at a time, in order. Destruction
// runs what is still queued, then ends the thread.
class SerialQueue final {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return label_; }
    // Returns at once.
    void async(std::function<void()> task);
    // True on the queue's own thread.
    bool isCurrent() const;

private:
    void run();

    const QString label_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    // Set by the thread itself, which may run a task before the constructor has stored
    // thread_.
    std::atomic<std::thread::id> threadID_;
    std::thread thread_;
};

} // namespace rezuror
