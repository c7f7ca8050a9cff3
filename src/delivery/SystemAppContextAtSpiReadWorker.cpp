#include "delivery/SystemAppContextAtSpiReadWorker.h"

#include "delivery/AppContextAtSpiReading.h"

#include <chrono>
#include <optional>

namespace rezuror {

AppContextAtSpiReadWorking::~AppContextAtSpiReadWorking() = default;

namespace {

// One read's hand-over between the worker and the waiting caller. Whichever comes second
// (the read finishing, the caller giving up) finds the other's mark, so a read that ends
// right at the deadline is either taken or dropped, never both.
struct AppContextAtSpiReadResult {
    std::mutex lock;
    std::condition_variable resolved;
    bool isResolved = false;
    std::optional<AppContextAtSpiRead> completedRead;

    void complete(AppContextAtSpiRead read)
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

SystemAppContextAtSpiReadWorker::SystemAppContextAtSpiReadWorker() : thread_([this] { run(); })
{
}

SystemAppContextAtSpiReadWorker::~SystemAppContextAtSpiReadWorker()
{
    {
        std::lock_guard guard(queueLock_);
        stopping_ = true;
    }
    queueChanged_.notify_all();
    thread_.join();
}

SystemAppContextAtSpiReadWorker& SystemAppContextAtSpiReadWorker::shared()
{
    static SystemAppContextAtSpiReadWorker worker;
    return worker;
}

bool SystemAppContextAtSpiReadWorker::isReadInFlight() const
{
    std::lock_guard guard(stateLock_);
    return isReadInFlight_;
}

void SystemAppContextAtSpiReadWorker::run()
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

AppContextAtSpiOutcome
SystemAppContextAtSpiReadWorker::readFocusedElement(std::shared_ptr<AppContextAtSpiReading> reader,
                                                 quint64 deadlineUptimeNanoseconds)
{
    {
        std::lock_guard guard(stateLock_);
        if (isReadInFlight_) {
            return AppContextAtSpiOutcome::budgetExceeded();
        }
        isReadInFlight_ = true;
    }
    auto result = std::make_shared<AppContextAtSpiReadResult>();
    {
        std::lock_guard guard(queueLock_);
        queue_.push_back([this, reader = std::move(reader), result] {
            // The slot is freed only when the read itself ends, not when the caller gives up;
            // it is freed before the answer is handed over, so that the caller's next capture
            // does not find its own finished read still in flight.
            std::optional<AppContextAtSpiRead> read;
            {
                struct ClearInFlight {
                    SystemAppContextAtSpiReadWorker* worker;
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
        AppContextAtSpiOutcome outcome = AppContextAtSpiOutcome::completed(*result->completedRead);
        result->completedRead.reset();
        return outcome;
    }
    result->isResolved = true;
    return AppContextAtSpiOutcome::budgetExceeded();
}

} // namespace rezuror
