#include "delivery/AccessibilityCallThread.h"

#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// A call that stands for an application that does not answer until the test lets it.
class Gate {
public:
    void open() { opened_.set_value(); }
    std::function<int()> callReturning(int value)
    {
        return [released = released_, value] {
            released.wait();
            return value;
        };
    }

private:
    std::promise<void> opened_;
    std::shared_future<void> released_ = opened_.get_future().share();
};

// Every answer handed over, in order, with the thread it was handed over on.
struct Answers {
    std::vector<std::optional<int>> values;
    std::vector<QThread*> threads;
    std::function<void(std::optional<int>)> recorder()
    {
        return [this](std::optional<int> value) {
            values.push_back(value);
            threads.push_back(QThread::currentThread());
        };
    }
};

QDeadlineTimer noBound()
{
    return QDeadlineTimer(QDeadlineTimer::Forever);
}

TEST(AccessibilityCallThread, TheAnswerComesOnTheAskingThreadWhoseEventLoopTurnsMeanwhile)
{
    AccessibilityCallThread thread(QStringLiteral("test-calls"));
    Gate gate;
    Answers answers;
    thread.call<int>(gate.callReturning(7), noBound(), nullptr, answers.recorder());

    // The call does not answer, and the asker's timers still fire.
    bool timerFired = false;
    QTimer::singleShot(10ms, [&] { timerFired = true; });
    ASSERT_TRUE(test::waitUntil([&] { return timerFired; }, 30s));
    EXPECT_TRUE(answers.values.empty());

    gate.open();
    ASSERT_TRUE(test::waitUntil([&] { return !answers.values.empty(); }, 30s));
    EXPECT_EQ(answers.values, (std::vector<std::optional<int>>{7}));
    EXPECT_EQ(answers.threads.front(), QThread::currentThread());
}

TEST(AccessibilityCallThread, TheAskerHearsNoneAtTheBoundAndTheLateAnswerIsDropped)
{
    AccessibilityCallThread thread(QStringLiteral("test-calls"));
    Gate gate;
    Answers late;
    thread.call<int>(gate.callReturning(1), QDeadlineTimer(100ms), nullptr, late.recorder());
    ASSERT_TRUE(test::waitUntil([&] { return !late.values.empty(); }, 30s));
    EXPECT_EQ(late.values, (std::vector<std::optional<int>>{std::nullopt}));

    // The call ends after the bound; a call behind it answers only after the late answer
    // was posted, so once it has, the late one had its chance to come through.
    gate.open();
    Answers after;
    thread.call<int>([] { return 2; }, noBound(), nullptr, after.recorder());
    ASSERT_TRUE(test::waitUntil([&] { return !after.values.empty(); }, 30s));
    EXPECT_EQ(after.values, (std::vector<std::optional<int>>{2}));
    EXPECT_EQ(late.values, (std::vector<std::optional<int>>{std::nullopt}));
}

TEST(AccessibilityCallThread, ACallStillQueuedWhenItsBoundPassedIsNeverBegun)
{
    AccessibilityCallThread thread(QStringLiteral("test-calls"));
    Gate gate;
    Answers first;
    thread.call<int>(gate.callReturning(1), noBound(), nullptr, first.recorder());
    std::atomic<bool> queuedBegun = false;
    Answers queued;
    thread.call<int>(
        [&] {
            queuedBegun = true;
            return 2;
        },
        QDeadlineTimer(50ms), nullptr, queued.recorder());
    ASSERT_TRUE(test::waitUntil([&] { return !queued.values.empty(); }, 30s));
    EXPECT_EQ(queued.values, (std::vector<std::optional<int>>{std::nullopt}));

    gate.open();
    Answers flush;
    thread.call<int>([] { return 3; }, noBound(), nullptr, flush.recorder());
    ASSERT_TRUE(test::waitUntil([&] { return !flush.values.empty(); }, 30s));
    EXPECT_EQ(first.values, (std::vector<std::optional<int>>{1}));
    EXPECT_FALSE(queuedBegun);
}

TEST(AccessibilityCallThread, NoAnswerIsHandedToAContextThatIsGone)
{
    AccessibilityCallThread thread(QStringLiteral("test-calls"));
    Gate gate;
    auto context = std::make_unique<QObject>();
    Answers answers;
    thread.call<int>(gate.callReturning(1), noBound(), context.get(), answers.recorder());
    context.reset();
    gate.open();
    Answers flush;
    thread.call<int>([] { return 2; }, noBound(), nullptr, flush.recorder());
    ASSERT_TRUE(test::waitUntil([&] { return !flush.values.empty(); }, 30s));
    EXPECT_TRUE(answers.values.empty());
}

// The program quits while a call is out: the thread goes only once the call is over (it
// ends by its own deadline), so the call never meets the objects freed after it, and its
// answer is not handed to an asker that is going too.
TEST(AccessibilityCallThread, GoingAwayWaitsForTheCallThatRunsAndHandsNothingOver)
{
    auto thread = std::make_unique<AccessibilityCallThread>(QStringLiteral("test-calls"));
    Gate gate;
    std::atomic<bool> begun = false;
    std::atomic<bool> threadGone = false;
    std::atomic<bool> ranPastTheThread = false;
    std::atomic<bool> queuedBegun = false;
    Answers answers;
    thread->call<int>(
        [&, call = gate.callReturning(1)] {
            begun = true;
            const int value = call();
            // The rest of a slow call, after its application answered.
            std::this_thread::sleep_for(100ms);
            ranPastTheThread = threadGone.load();
            return value;
        },
        noBound(), nullptr, answers.recorder());
    thread->call<int>(
        [&] {
            queuedBegun = true;
            return 2;
        },
        noBound(), nullptr, answers.recorder());
    ASSERT_TRUE(test::waitUntil([&] { return begun.load(); }, 30s));

    std::thread opener([&] { gate.open(); });
    thread.reset();
    threadGone = true;
    opener.join();
    EXPECT_FALSE(ranPastTheThread);
    EXPECT_FALSE(queuedBegun);
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.values.empty());
}

} // namespace
} // namespace rezuror
