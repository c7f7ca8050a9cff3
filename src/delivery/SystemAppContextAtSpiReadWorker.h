#pragma once

#include "delivery/AppContextAtSpiReadWorking.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace rezuror {

// One thread that runs one accessibility read at a time. At most one read is ever
// outstanding: while an application keeps a read waiting, every further request is
// answered at once with `budgetExceeded` and nothing is queued, so a hung application
// can never pile up reads. A late answer is dropped.
class SystemAppContextAtSpiReadWorker : public AppContextAtSpiReadWorking {
public:
    SystemAppContextAtSpiReadWorker();
    ~SystemAppContextAtSpiReadWorker() override;
    SystemAppContextAtSpiReadWorker(const SystemAppContextAtSpiReadWorker&) = delete;
    SystemAppContextAtSpiReadWorker& operator=(const SystemAppContextAtSpiReadWorker&) = delete;

    // The one instance of the process.
    static SystemAppContextAtSpiReadWorker& shared();

    AppContextAtSpiOutcome readFocusedElement(std::shared_ptr<AppContextAtSpiReading> reader,
                                           quint64 deadlineUptimeNanoseconds) override;
    bool isReadInFlight() const;

private:
    void run();

    mutable std::mutex stateLock_;
    bool isReadInFlight_ = false;

    std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace rezuror
