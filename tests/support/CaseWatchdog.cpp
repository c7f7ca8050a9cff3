/*
 * The gtest callbacks record the running case and its deadline under mutex_, then wake a thread
 * that waits for the next change. When the deadline passes with no change, that thread ends the
 * whole process with exit code 124.
 */
#include "support/CaseWatchdog.h"

#include <cstdio>
#include <cstdlib>

namespace rezuror::test {

CaseWatchdog::CaseWatchdog(std::chrono::seconds limit) : limit_(limit)
{
    // Started in the constructor body, when all the members that watch() reads are initialised.
    thread_ = std::thread([this] { watch(); });
}

CaseWatchdog::~CaseWatchdog()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::optional<std::chrono::seconds> CaseWatchdog::limitFromEnvironment()
{
    const char* value = std::getenv("REZUROR_TEST_CASE_TIMEOUT");
    if (value == nullptr) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long seconds = std::strtol(value, &end, 10);
    // "30" gives 30 seconds; "30s", "0" and "-5" give no limit.
    if (end == value || *end != '\0' || seconds <= 0) {
        return std::nullopt;
    }
    return std::chrono::seconds(seconds);
}

void CaseWatchdog::OnTestStart(const testing::TestInfo& info)
{
    {
        const std::lock_guard lock(mutex_);
        running_ = std::string(info.test_suite_name()) + "." + info.name();
        deadline_ = std::chrono::steady_clock::now() + limit_;
    }
    changed_.notify_all();
}

void CaseWatchdog::OnTestEnd(const testing::TestInfo&)
{
    {
        const std::lock_guard lock(mutex_);
        running_.clear();
    }
    changed_.notify_all();
}

void CaseWatchdog::watch()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (running_.empty()) {
            changed_.wait(lock);
            continue;
        }
        const std::string watched = running_;
        const auto deadline = deadline_;
        // The deadline is compared as well as the name, because a repeated case starts again under
        // the same name. Spurious wake-ups do not end the wait.
        if (changed_.wait_until(lock, deadline, [&] {
                return stopping_ || running_ != watched || deadline_ != deadline;
            })) {
            continue;
        }
        // What the case printed so far comes first, then its name.
        std::fflush(stdout);
        std::fprintf(stderr, "\n[  TIMEOUT ] %s did not finish within %lld s\n", watched.c_str(),
                     static_cast<long long>(limit_.count()));
        std::fflush(stderr);
        // Runs no destructors or exit handlers, which could block on the stuck case. It need not
        // flush streams either, hence the explicit flushes.
        std::_Exit(124);
    }
}

} // namespace rezuror::test
