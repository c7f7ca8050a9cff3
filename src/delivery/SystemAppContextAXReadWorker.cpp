#include "delivery/SystemAppContextAXReadWorker.h"

#include "delivery/AppContextAXReading.h"

#include <chrono>
#include <optional>

namespace rezuror {

AppContextAXReadWorking::~AppContextAXReadWorking() = default;

namespace {

// One read's hand-over between the worker and the waiting caller. Whichever comes second
// (the read finishing, the caller giving up) finds the other's mark, so a read that ends
// right at the deadline is either taken or dropped, never both.
struct AppContextAXReadResult {
    std::mutex lock;
    std::condition_variable resolved;
    bool isResolved = false;
    std::optional<AppContextAXRead> completedRead;

    void complete(AppContextAXRead read)
    {
        std::lock_guard guard(lock);
        if (isResolved) {
            return;
        }
        completedRead = std::move(read);
        isResolved = true;
        resolved.notify_all();
    }
};

} // namespace

SystemAppContextAXReadWorker::SystemAppContextAXReadWorker() : thread_([this] { run(); })
{
}

SystemAppContextAXReadWorker::~SystemAppContextAXReadWorker()
{
    {
        std::lock_guard guard(queueLock_);
        stopping_ = true;
    }
    queueChanged_.notify_all();
    thread_.join();
}

SystemAppContextAXReadWorker& SystemAppContextAXReadWorker::shared()
{
    static SystemAppContextAXReadWorker worker;
    return worker;
}

bool SystemAppContextAXReadWorker::isReadInFlight() const
{
    std::lock_guard guard(stateLock_);
    return isReadInFlight_;
}

void SystemAppContextAXReadWorker::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(queueLock_);
            queueChanged_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

AppContextAXOutcome
SystemAppContextAXReadWorker::readFocusedElement(std::shared_ptr<AppContextAXReading> reader,
                                                 quint64 deadlineUptimeNanoseconds)
{
    {
        std::lock_guard guard(stateLock_);
        if (isReadInFlight_) {
            return AppContextAXOutcome::budgetExceeded();
        }
        isReadInFlight_ = true;
    }
    auto result = std::make_shared<AppContextAXReadResult>();
    {
        std::lock_guard guard(queueLock_);
        queue_.push_back([this, reader = std::move(reader), result] {
            // The slot is freed only when the read itself ends, not when the caller gives up;
            // it is freed before the answer is handed over, so that the caller's next capture
            // does not find its own finished read still in flight.
            std::optional<AppContextAXRead> read;
            {
                struct ClearInFlight {
                    SystemAppContextAXReadWorker* worker;
                    ~ClearInFlight()
                    {
                        std::lock_guard guard(worker->stateLock_);
                        worker->isReadInFlight_ = false;
                    }
                } clear{this};
                read = reader->readFocusedElement();
            }
            result->complete(std::move(*read));
        });
    }
    queueChanged_.notify_all();

    const std::chrono::steady_clock::time_point deadline{
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(std::min<quint64>(
                deadlineUptimeNanoseconds, std::numeric_limits<std::int64_t>::max()))))};
    std::unique_lock guard(result->lock);
    result->resolved.wait_until(guard, deadline, [&] { return result->isResolved; });
    if (result->completedRead) {
        AppContextAXOutcome outcome = AppContextAXOutcome::completed(*result->completedRead);
        result->completedRead.reset();
        return outcome;
    }
    result->isResolved = true;
    return AppContextAXOutcome::budgetExceeded();
}

} // namespace rezuror
