/*
 * Checks how a caller with a deadline shares a worker that runs one operation at a time, how a
 * gate settles the race between a write and a caller that gives up, and how the remaining time
 * becomes a messaging time-out. Operations run apart from the calling thread, so promises, rather
 * than sleeps, hold most of them at a known point. A call that returns empty at its deadline
 * leaves its operation running, so a test must release that operation before it waits for the
 * worker to become idle. The time-out tests need no worker: a recording client shows what was
 * passed on.
 */
#include "delivery/SmartInsertionDeadlineWorker.h"
#include "delivery/SmartInsertionAtSpiDeadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using Worker = SmartInsertionDeadlineWorker<int>;

// A deadline no test reaches: a call that waited for it would hang the test.
SmartInsertionDeadlinePoint never()
{
    return SmartInsertionClock::now() + 1h;
}

// Polls with no limit of its own, so whatever blocks the operation must be released first, or this
// loop never ends.
void waitUntilIdle(const Worker& worker)
{
    while (worker.isInFlight()) {
        std::this_thread::yield();
    }
}

TEST(SmartInsertionDeadlineWorker, ReturnsTheValueOfAnOperationThatFinishesInTime)
{
    Worker worker(QStringLiteral("test.worker"));
    EXPECT_EQ(worker.perform(never(), [] { return 7; }), 7);
}

TEST(SmartInsertionDeadlineWorker, RefusesAtOnceWhileAnEarlierOperationIsStillRunning)
{
    Worker worker(QStringLiteral("test.worker"));
    // The operation blocks on this promise, so it is still running when the 20 ms are over,
    // however fast the machine is. The lambda holds its own copy of the shared future because it
    // outlives the perform call.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    EXPECT_FALSE(worker.perform(SmartInsertionClock::now() + 20ms, [released] {
        released.wait();
        return 1;
    }));
    EXPECT_TRUE(worker.isInFlight()); // the first caller gave up; its operation still runs

    std::atomic<bool> secondRan = false;
    // With a deadline an hour away, this call returns soon only if a busy worker refuses without
    // waiting.
    EXPECT_FALSE(worker.perform(never(), [&] {
        secondRan = true;
        return 2;
    }));
    EXPECT_FALSE(secondRan);

    // The release has to come before the wait for idleness. The last perform then shows that an
    // operation whose caller gave up does not block the worker for good.
    release.set_value();
    waitUntilIdle(worker);
    EXPECT_EQ(worker.perform(never(), [] { return 3; }), 3);
}

TEST(SmartInsertionDeadlineWorker, DropsAValueThatArrivesAfterTheDeadline)
{
    Worker worker(QStringLiteral("test.worker"));
    std::promise<void> callerGaveUp;
    std::shared_future<void> gaveUp = callerGaveUp.get_future().share();
    // The value 41 cannot be returned before callerGaveUp is set, which happens after perform has
    // come back empty.
    EXPECT_FALSE(worker.perform(SmartInsertionClock::now() + 5ms, [gaveUp] {
        gaveUp.wait();
        return 41;
    }));
    callerGaveUp.set_value();
    waitUntilIdle(worker);
    // Getting 42 and not 41 shows that the late value was not kept for the next caller.
    EXPECT_EQ(worker.perform(never(), [] { return 42; }), 42);
}

TEST(SmartInsertionDeadlineWorker, RunsButDoesNotAnswerWhenTheDeadlineHasPassed)
{
    Worker worker(QStringLiteral("test.worker"));
    std::promise<void> ran;
    auto hasRun = ran.get_future();
    // The deadline is already 1 ms in the past, so the result is empty, but the operation is still
    // started. The wait on hasRun below would hang if the lambda were skipped.
    EXPECT_FALSE(worker.perform(SmartInsertionClock::now() - 1ms, [&ran] {
        ran.set_value();
        return 1;
    }));
    hasRun.wait();
}

TEST(SmartInsertionMutationGate, AClaimedWriteIsWaitedForPastTheDeadline)
{
    Worker worker(QStringLiteral("test.write"));
    auto gate = std::make_shared<SmartInsertionMutationGate<int>>();
    // The write is claimed within the first 200 ms and ends 300 ms after the start. A caller that
    // stopped at its deadline would come back 100 ms early and without the 99.
    const SmartInsertionDeadlinePoint deadline = SmartInsertionClock::now() + 200ms;
    const SmartInsertionDeadlinePoint writeEnds = deadline + 100ms;
    const auto result = worker.performMutation(deadline, gate, [gate, deadline, writeEnds] {
        if (!gate->claim(deadline)) {
            return -1;
        }
        // The platform call of the write takes longer than the caller's budget.
        std::this_thread::sleep_until(writeEnds);
        return 99;
    });
    EXPECT_EQ(result, 99);
    EXPECT_GE(SmartInsertionClock::now(), writeEnds);
}

TEST(SmartInsertionMutationGate, AWaiterThatGivesUpFirstCancelsTheWrite)
{
    Worker worker(QStringLiteral("test.write"));
    auto gate = std::make_shared<SmartInsertionMutationGate<int>>();
    std::promise<void> callerGaveUp;
    std::shared_future<void> gaveUp = callerGaveUp.get_future().share();
    std::atomic<int> writes = 0;
    // The 10 ms run out while the operation is held before its claim, so the caller gets to the
    // gate first. The claim itself uses a far deadline, so only the cancellation can make it fail.
    EXPECT_FALSE(
        worker.performMutation(SmartInsertionClock::now() + 10ms, gate, [gate, gaveUp, &writes] {
            gaveUp.wait();
            if (!gate->claim(never())) {
                return -1; // the time-out value: nothing written
            }
            ++writes;
            return 1;
        }));
    // This has to be read while the operation is still held, because the gate moves on to terminal
    // once the operation has ended.
    EXPECT_EQ(gate->state(), SmartInsertionMutationGate<int>::State::cancelled);
    callerGaveUp.set_value();
    waitUntilIdle(worker);
    // The worker frees itself for the next operation before it settles the gate, so the
    // gate is waited for on its own.
    while (gate->state() != SmartInsertionMutationGate<int>::State::terminal) {
        std::this_thread::yield();
    }
    EXPECT_EQ(writes, 0);
}

TEST(SmartInsertionMutationGate, ABusyWorkerLeavesTheGateUntouched)
{
    Worker worker(QStringLiteral("test.write"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    EXPECT_FALSE(worker.perform(SmartInsertionClock::now() + 5ms, [released] {
        released.wait();
        return 0;
    }));
    auto gate = std::make_shared<SmartInsertionMutationGate<int>>();
    // The refusal must leave the gate pending. A cancelled gate would mean that the caller had
    // waited and given up, which is a different outcome.
    EXPECT_FALSE(worker.performMutation(never(), gate, [] { return 1; }));
    EXPECT_EQ(gate->state(), SmartInsertionMutationGate<int>::State::pending);
    release.set_value();
    waitUntilIdle(worker);
}

// Records the messaging time-outs that prepare sets.
class TimeoutRecordingClient : public SmartInsertionAtSpiClient {
public:
    // Mutable because setMessagingTimeout is const and still has to record its argument.
    mutable std::vector<float> timeouts;

    // This and the other queries give empty or failing answers, since the tests look only at the
    // recorded time-outs.
    std::optional<SmartInsertionAtSpiApplication> frontmostApplication() const override
    {
        return std::nullopt;
    }
    SmartInsertionAtSpiElement applicationElement(qint32) const override
    {
        return SmartInsertionAtSpiElement(QString());
    }
    std::optional<SmartInsertionAtSpiElement>
    focusedElement(const SmartInsertionAtSpiElement&) const override
    {
        return {};
    }
    SmartInsertionAtSpiStringResult stringAttribute(const QString&,
                                                 const SmartInsertionAtSpiElement&) const override
    {
        return SmartInsertionAtSpiStringResult::failure();
    }
    std::optional<SmartInsertionAtSpiElement> window(const SmartInsertionAtSpiElement&) const override
    {
        return {};
    }
    std::optional<qint64> windowNumber(const SmartInsertionAtSpiElement&) const override { return {}; }
    SmartInsertionAtSpiProtectedContentResult
    protectedContent(const SmartInsertionAtSpiElement&) const override
    {
        return SmartInsertionAtSpiProtectedContentResult::unavailable;
    }
    std::optional<SmartInsertionSelectionRange>
    selectedRange(const SmartInsertionAtSpiElement&) const override
    {
        return {};
    }
    std::optional<QString> string(const SmartInsertionSelectionRange&,
                                  const SmartInsertionAtSpiElement&) const override
    {
        return {};
    }
    SmartInsertionAtSpiReplacementResult setSelectedText(const QString&,
                                                      const SmartInsertionAtSpiElement&) const override
    {
        return SmartInsertionAtSpiReplacementResult::indeterminate;
    }
    bool setMessagingTimeout(const SmartInsertionAtSpiElement&, float seconds) const override
    {
        timeouts.push_back(seconds);
        return true;
    }
};

TEST(SmartInsertionAtSpiDeadline, LeavesOneMillisecondAndRefusesWhenLessIsLeft)
{
    TimeoutRecordingClient client;
    const SmartInsertionAtSpiElement element(platform::AccessibilityElement::application(1));
    // The same time point goes into each call as the current time, so the time left is exact and
    // does not depend on how fast the test runs.
    const SmartInsertionDeadlinePoint now = SmartInsertionClock::now();

    // Exactly 1 ms left is still refused, as are zero and negative remainders, and none of the
    // three may reach the client.
    EXPECT_FALSE(SmartInsertionAtSpiDeadline::prepare(element, client, now + 1'000'000ns, now));
    EXPECT_FALSE(SmartInsertionAtSpiDeadline::prepare(element, client, now, now));
    EXPECT_FALSE(SmartInsertionAtSpiDeadline::prepare(element, client, now - 5ms, now));
    EXPECT_TRUE(client.timeouts.empty());

    // One nanosecond remains after the millisecond is set aside, yet the recorded time-out is a
    // microsecond, not 1e-9 s.
    EXPECT_TRUE(SmartInsertionAtSpiDeadline::prepare(element, client, now + 1'000'001ns, now));
    ASSERT_EQ(client.timeouts.size(), 1U);
    EXPECT_FLOAT_EQ(client.timeouts.back(), 1e-6F);

    // 30 ms less the 1 ms set aside gives 29 ms, which is 0.029 in seconds.
    EXPECT_TRUE(SmartInsertionAtSpiDeadline::prepare(element, client, now + 30ms, now));
    EXPECT_FLOAT_EQ(client.timeouts.back(), 0.029F);
}

TEST(SmartInsertionAtSpiDeadline, AnElementWithoutPlatformHandleIsNeverPrepared)
{
    TimeoutRecordingClient client;
    // An element built from a string has no platform handle. A full second is left, so time cannot
    // be the cause of the refusal.
    const SmartInsertionAtSpiElement element(QStringLiteral("test element"));
    EXPECT_FALSE(
        SmartInsertionAtSpiDeadline::prepare(element, client, SmartInsertionClock::now() + 1s));
    EXPECT_TRUE(client.timeouts.empty());
}

} // namespace
} // namespace rezuror
