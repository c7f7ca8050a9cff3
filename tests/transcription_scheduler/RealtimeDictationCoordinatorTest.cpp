#include "transcription/RealtimeDictationCoordinator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using Terminal = RealtimeDictationCoordinator::Terminal;

// Collects every reported outcome; safe from the deadline and gateway threads.
class TerminalLog {
public:
    RealtimeDictationCoordinator::TerminalHandler handler()
    {
        return [this](const QUuid& id, const Terminal& terminal) {
            // Notified under the lock, so a waiter cannot return (and destroy the log)
            // before this thread is done with it.
            const std::lock_guard guard(mutex_);
            outcomes_[id].push_back(terminal);
            ++total_;
            changed_.notify_all();
        };
    }

    std::vector<Terminal> outcomes(const QUuid& id) const
    {
        const std::lock_guard guard(mutex_);
        const auto found = outcomes_.find(id);
        return found == outcomes_.end() ? std::vector<Terminal>{} : found->second;
    }

    int total() const
    {
        const std::lock_guard guard(mutex_);
        return total_;
    }

    // Blocks until `id` has an outcome. The bound only ends a failing test.
    bool waitForOutcome(const QUuid& id)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return outcomes_.contains(id); });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<QUuid, std::vector<Terminal>> outcomes_;
    int total_ = 0;
};

DictationV2ShadowResult shadowResult(const QUuid& id,
                                     const QString& text = QStringLiteral("hello there"))
{
    DictationV2ShadowResult result;
    result.utteranceID = id;
    result.rawTranscript = text;
    result.transcript = text;
    result.finalTranscript = text;
    return result;
}

// A deadline no test waits out: outcomes in these tests come from results and failures.
constexpr auto longDeadline =
    std::chrono::duration_cast<RealtimeDictationCoordinator::Duration>(1h);
// A deadline short enough to wait out in a test.
constexpr auto shortDeadline =
    std::chrono::duration_cast<RealtimeDictationCoordinator::Duration>(20ms);

TEST(RealtimeDictationCoordinator, ResultBeforeTheDeadlineIsTheOneOutcome)
{
    TerminalLog log;
    RealtimeDictationCoordinator coordinator(shortDeadline, log.handler());
    const QUuid a = QUuid::createUuid();
    coordinator.registerUtteranceID(a);
    coordinator.begin(a);
    coordinator.resolve(a, shadowResult(a));

    // A later utterance with the same deadline times out after A's deadline would have
    // fired; A must still have only its result.
    const QUuid b = QUuid::createUuid();
    coordinator.begin(b);
    ASSERT_TRUE(log.waitForOutcome(b));
    EXPECT_EQ(log.outcomes(a), std::vector<Terminal>{Terminal::result(shadowResult(a))});
    EXPECT_EQ(log.outcomes(b), std::vector<Terminal>{Terminal::timeout()});
}

TEST(RealtimeDictationCoordinator, TimeoutIsReportedOnceAndLateAnswersAreDropped)
{
    TerminalLog log;
    RealtimeDictationCoordinator coordinator(shortDeadline, log.handler());
    const QUuid a = QUuid::createUuid();
    coordinator.registerUtteranceID(a);
    coordinator.begin(a);
    ASSERT_TRUE(log.waitForOutcome(a));

    coordinator.resolve(a, shadowResult(a));
    coordinator.resolveFailure(a);
    EXPECT_EQ(log.outcomes(a), std::vector<Terminal>{Terminal::timeout()});
}

TEST(RealtimeDictationCoordinator, FailureWhileRecordingIsReportedAtBeginWithoutADeadline)
{
    TerminalLog log;
    RealtimeDictationCoordinator coordinator(shortDeadline, log.handler());
    const QUuid a = QUuid::createUuid();
    coordinator.registerUtteranceID(a);
    coordinator.resolveFailure(a);
    EXPECT_EQ(log.total(), 0);

    coordinator.begin(a); // reported synchronously, on this thread
    EXPECT_EQ(log.outcomes(a), std::vector<Terminal>{Terminal::failure()});

    const QUuid b = QUuid::createUuid();
    coordinator.begin(b);
    ASSERT_TRUE(log.waitForOutcome(b));
    coordinator.resolve(a, shadowResult(a));
    EXPECT_EQ(log.outcomes(a), std::vector<Terminal>{Terminal::failure()});
}

TEST(RealtimeDictationCoordinator, FailureForAnUnknownOrCancelledUtteranceLeavesNoTrace)
{
    TerminalLog log;
    RealtimeDictationCoordinator coordinator(longDeadline, log.handler());
    coordinator.resolveFailure(QUuid::createUuid());

    const QUuid a = QUuid::createUuid();
    coordinator.registerUtteranceID(a);
    coordinator.cancel(a);
    coordinator.resolveFailure(a);
    EXPECT_EQ(log.total(), 0);

    // Had the failure been kept, `begin` would report it; instead the utterance waits.
    coordinator.begin(a);
    EXPECT_EQ(log.total(), 0);
    coordinator.resolve(a, shadowResult(a));
    EXPECT_EQ(log.outcomes(a), std::vector<Terminal>{Terminal::result(shadowResult(a))});
}

TEST(RealtimeDictationCoordinator, BeginOfANewUtteranceSilentlySupersedesTheWaitingOne)
{
    TerminalLog log;
    RealtimeDictationCoordinator coordinator(shortDeadline, log.handler());
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    coordinator.registerUtteranceID(a);
    coordinator.begin(a);
    coordinator.registerUtteranceID(b);
    coordinator.begin(b);
    ASSERT_TRUE(log.waitForOutcome(b));

    coordinator.resolve(a, shadowResult(a));
    EXPECT_TRUE(log.outcomes(a).empty());
    EXPECT_EQ(log.outcomes(b), std::vector<Terminal>{Terminal::timeout()});
}

TEST(RealtimeDictationCoordinator, ResultIsSettledUnderTheIdItCarries)
{
    TerminalLog log;
    RealtimeDictationCoordinator coordinator(longDeadline, log.handler());
    const QUuid a = QUuid::createUuid();
    const QUuid passedAlong = QUuid::createUuid();
    coordinator.registerUtteranceID(a);
    coordinator.begin(a);
    coordinator.resolve(passedAlong, shadowResult(a));
    EXPECT_EQ(log.outcomes(a), std::vector<Terminal>{Terminal::result(shadowResult(a))});
    EXPECT_TRUE(log.outcomes(passedAlong).empty());
}

TEST(RealtimeDictationCoordinator, AnErrorOutcomeCountsAsFailure)
{
    TerminalLog log;
    RealtimeDictationCoordinator coordinator(longDeadline, log.handler());
    const QUuid a = QUuid::createUuid();
    coordinator.begin(a);
    coordinator.resolve(a, std::expected<DictationV2ShadowResult, QString>(
                               std::unexpected(QStringLiteral("closed"))));
    EXPECT_EQ(log.outcomes(a), std::vector<Terminal>{Terminal::failure()});
}

TEST(RealtimeDictationCoordinator, CancelAllForgetsEveryUtterance)
{
    TerminalLog log;
    RealtimeDictationCoordinator coordinator(longDeadline, log.handler());
    const QUuid recording = QUuid::createUuid();
    const QUuid waiting = QUuid::createUuid();
    coordinator.registerUtteranceID(recording);
    coordinator.resolveFailure(recording);
    coordinator.begin(waiting);
    coordinator.cancelAll();

    coordinator.resolve(waiting, shadowResult(waiting));
    coordinator.resolveFailure(waiting);
    coordinator.resolve(recording, shadowResult(recording));
    EXPECT_EQ(log.total(), 0);
}

TEST(RealtimeDictationCoordinator, TheCallbackMayCallBackIntoTheCoordinator)
{
    TerminalLog log;
    std::unique_ptr<RealtimeDictationCoordinator> coordinator;
    const QUuid a = QUuid::createUuid();
    const QUuid next = QUuid::createUuid();
    auto record = log.handler();
    coordinator = std::make_unique<RealtimeDictationCoordinator>(
        longDeadline, [&](const QUuid& id, const Terminal& t) {
            record(id, t);
            if (id == a) {
                coordinator->begin(next); // would deadlock if the lock were held here
                coordinator->resolveFailure(next);
            }
        });
    coordinator->begin(a);
    coordinator->resolve(a, shadowResult(a));
    EXPECT_EQ(log.outcomes(next), std::vector<Terminal>{Terminal::failure()});
}

TEST(RealtimeDictationCoordinator, AReleasedCoordinatorReportsNothingWhenItsDeadlinePasses)
{
    TerminalLog released;
    const QUuid a = QUuid::createUuid();
    {
        RealtimeDictationCoordinator coordinator(shortDeadline, released.handler());
        coordinator.begin(a);
    }
    TerminalLog witness;
    RealtimeDictationCoordinator later(shortDeadline, witness.handler());
    const QUuid b = QUuid::createUuid();
    later.begin(b);
    ASSERT_TRUE(witness.waitForOutcome(b));
    EXPECT_EQ(released.total(), 0);
}

// Result, failure and deadline race for every utterance: exactly one of them is reported,
// and whatever arrives after the outcome is dropped. Run it under ThreadSanitizer too.
TEST(RealtimeDictationCoordinatorRace, EachUtteranceHasExactlyOneOutcome)
{
    TerminalLog log;
    // Deadlines of a few hundred microseconds land in the middle of the race.
    RealtimeDictationCoordinator coordinator(std::chrono::microseconds(300), log.handler());
    constexpr int rounds = 300;
    std::vector<QUuid> ids;
    for (int round = 0; round < rounds; ++round) {
        const QUuid id = QUuid::createUuid();
        ids.push_back(id);
        coordinator.registerUtteranceID(id);
        coordinator.begin(id);
        std::atomic<bool> go{false};
        std::thread resultThread([&] {
            while (!go.load()) {
            }
            coordinator.resolve(id, shadowResult(id));
        });
        std::thread failureThread([&] {
            while (!go.load()) {
            }
            coordinator.resolveFailure(id);
        });
        go.store(true);
        resultThread.join();
        failureThread.join();
        // Both answers have been handled, so the utterance is settled; a deadline that won
        // may still be on its way to the callback.
        ASSERT_TRUE(log.waitForOutcome(id)) << "round " << round;
        ASSERT_EQ(log.outcomes(id).size(), 1u) << "round " << round;
    }

    // Late answers after every outcome change nothing.
    std::vector<std::thread> late;
    for (int worker = 0; worker < 4; ++worker) {
        late.emplace_back([&] {
            for (const QUuid& id : ids) {
                coordinator.resolve(id, shadowResult(id));
                coordinator.resolveFailure(id);
            }
        });
    }
    for (std::thread& thread : late) {
        thread.join();
    }
    EXPECT_EQ(log.total(), rounds);
    for (const QUuid& id : ids) {
        ASSERT_EQ(log.outcomes(id).size(), 1u);
        const Terminal outcome = log.outcomes(id).front();
        if (outcome.kind == Terminal::Kind::result) {
            EXPECT_EQ(outcome.shadowResult, shadowResult(id));
        }
    }
}

// Controller calls on one thread, gateway answers on others: an utterance gets at most one
// outcome even while newer utterances supersede it, and once everything is settled nothing
// more is reported.
TEST(RealtimeDictationCoordinatorRace, SupersedingAndCancellingNeverDoubleReport)
{
    TerminalLog log;
    RealtimeDictationCoordinator coordinator(std::chrono::microseconds(200), log.handler());
    constexpr int utterances = 200;
    std::vector<QUuid> ids(utterances);
    for (QUuid& id : ids) {
        id = QUuid::createUuid();
    }
    std::atomic<int> released{0};
    std::thread controller([&] {
        for (int index = 0; index < utterances; ++index) {
            coordinator.registerUtteranceID(ids[index]);
            coordinator.begin(ids[index]);
            released.store(index + 1);
            if (index % 7 == 0) {
                coordinator.cancel(ids[index]);
            }
        }
    });
    std::vector<std::thread> gateway;
    for (int worker = 0; worker < 3; ++worker) {
        gateway.emplace_back([&, worker] {
            int handled = 0;
            while (handled < utterances) {
                const int available = released.load();
                for (; handled < available; ++handled) {
                    if ((handled + worker) % 2 == 0) {
                        coordinator.resolve(ids[handled], shadowResult(ids[handled]));
                    } else {
                        coordinator.resolveFailure(ids[handled]);
                    }
                }
            }
        });
    }
    controller.join();
    for (std::thread& thread : gateway) {
        thread.join();
    }
    coordinator.cancelAll();
    for (const QUuid& id : ids) {
        coordinator.resolve(id, shadowResult(id));
        coordinator.resolveFailure(id);
    }
    // The last utterance was released last, so nothing supersedes it; unless it was
    // cancelled, it reaches an outcome.
    ASSERT_TRUE(log.waitForOutcome(ids.back()));
    for (const QUuid& id : ids) {
        EXPECT_LE(log.outcomes(id).size(), 1u);
    }
}

} // namespace
} // namespace rezuror
