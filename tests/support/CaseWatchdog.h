#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace rezuror::test {

// Bounds each case of a test process that runs many cases: a case still running after the
// limit is named on the output and the process ends with a failure, as CTest ends a case
// that runs alone past its time-out. The limit comes from REZUROR_TEST_CASE_TIMEOUT
// (seconds), which CTest sets for a test that runs a whole suite.
class CaseWatchdog : public testing::EmptyTestEventListener {
public:
    explicit CaseWatchdog(std::chrono::seconds limit);
    ~CaseWatchdog() override;
    CaseWatchdog(const CaseWatchdog&) = delete;
    CaseWatchdog& operator=(const CaseWatchdog&) = delete;

    static std::optional<std::chrono::seconds> limitFromEnvironment();

    void OnTestStart(const testing::TestInfo& info) override;
    void OnTestEnd(const testing::TestInfo& info) override;

private:
    void watch();

    const std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string running_; // empty between cases
    std::chrono::steady_clock::time_point deadline_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace rezuror::test
