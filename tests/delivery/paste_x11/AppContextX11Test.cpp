/*
 * Takes app-context snapshots of a window in another process and checks what they say about its
 * application and its focused element, over a live X display and accessibility bus. A test first
 * brings the target into a state through its command channel, then captures through the provider,
 * which is built from the workspace, the accessibility reader, the worker, the clock and the
 * foreground provider. All captures of one test share one worker, so a read that outlasts its
 * capture affects the next one. For that reason captureUntil lets a pending read finish before it
 * captures again.
 */
#include "delivery/AppContextClock.h"
#include "delivery/SystemAppContextAtSpiReadWorker.h"
#include "delivery/SystemAppContextAtSpiReader.h"
#include "delivery/SystemAppContextProvider.h"
#include "delivery/SystemForegroundAppContextProvider.h"

#include "platform/accessibility/AtSpiAccessibility.h"
#include "platform/workspace/X11Workspace.h"

#include "support/EventLoopWait.h"
#include "support/TestServices.h"

#include "TargetWindowProcess.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <csignal>

using namespace rezuror;
using test::waitUntil;

namespace {

// The snapshot as the program takes it: X11 for the frontmost application, the
// accessibility bus for its focused element, the capture budget of 0.1 s.
class AppContextX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_ATSPI();
        target_ = std::make_unique<test::TargetWindowProcess>();
        ASSERT_TRUE(target_->isReady());
        ASSERT_TRUE(target_->activate());
    }

    AppContextSnapshotV1 capture() { return *provider_.captureSnapshot(); }

    // The target's accessibility tree appears a little after its window; wait for the reason
    // the test expects rather than guess a delay.
    AppContextSnapshotV1
    captureUntil(const std::function<bool(const AppContextSnapshotV1&)>& expected)
    {
        // Holds the last snapshot taken, also when the wait runs out without a match, so the
        // caller has to check the result again.
        AppContextSnapshotV1 snapshot;
        waitUntil([&] {
            // A capture made while an earlier read is in flight is refused with
            // captureBudgetExceeded, as the stopped-target test shows. Processing events until the
            // worker is free keeps that refusal out of the snapshot below.
            while (worker_.isReadInFlight()) {
                QCoreApplication::processEvents();
            }
            snapshot = capture();
            return expected(snapshot);
        });
        return snapshot;
    }

    std::unique_ptr<test::TargetWindowProcess> target_;
    platform::X11Workspace workspace_;
    platform::AtSpiAccessibility accessibility_;
    SystemForegroundAppContextProvider foreground_{workspace_};
    SystemAppContextAtSpiReadWorker worker_;
    SystemAppContextClock clock_;
    // Built from the members above it, and members are initialised in the order of their
    // declaration, so this one has to stay last.
    SystemAppContextProvider provider_{
        std::make_shared<SystemAppContextAtSpiReader>(workspace_, accessibility_), worker_, clock_,
        foreground_};
};

} // namespace

TEST_F(AppContextX11, FocusedFieldGivesTheApplicationAndAtMost2000BytesOfItsSelection)
{
    const QString text =
        QString(1200, QLatin1Char('a')) + QString(700, QChar(0x00E9)); // 1200 + 1400 bytes
    ASSERT_EQ(target_->command(QStringLiteral("set line ") +
                               QString::fromUtf8(text.toUtf8().toPercentEncoding())),
              QStringLiteral("ok"));
    // The size counts UTF-16 units, 1200 + 700 = 1900, so this selects the whole field, whose
    // UTF-8 form has 2600 bytes.
    ASSERT_EQ(target_->command(QStringLiteral("select line 0 %1").arg(text.size())),
              QStringLiteral("ok"));

    const AppContextSnapshotV1 snapshot =
        captureUntil([](const auto& s) { return s.selectedText.has_value(); });
    EXPECT_EQ(snapshot.appIdentifier, QStringLiteral("rezuror_qt_text_target"));
    ASSERT_TRUE(snapshot.selectedText.has_value()) << snapshot.encode().constData();
    // The cut keeps 1200 bytes of "a" and 800 bytes of "é", which are 400 whole characters. A
    // character cut in half would fail the prefix check below.
    EXPECT_EQ(snapshot.selectedText->toUtf8().size(), 2000);
    EXPECT_TRUE(text.startsWith(*snapshot.selectedText));
    EXPECT_TRUE(snapshot.selectedTextWasTruncated);
    EXPECT_FALSE(snapshot.selectedTextDenialReason.has_value());
}

TEST_F(AppContextX11, PasswordFieldGivesTheSecureReasonAndNoText)
{
    ASSERT_EQ(target_->command(QStringLiteral("set password hunter2")), QStringLiteral("ok"));
    // Selects all seven characters, so that there is a selection the snapshot could have leaked.
    ASSERT_EQ(target_->command(QStringLiteral("select password 0 7")), QStringLiteral("ok"));
    const AppContextSnapshotV1 snapshot = captureUntil([](const auto& s) {
        return s.selectedTextDenialReason == AppContextSelectedTextDenialReason::secureField;
    });
    EXPECT_EQ(snapshot.selectedTextDenialReason, AppContextSelectedTextDenialReason::secureField)
        << snapshot.encode().constData();
    EXPECT_FALSE(snapshot.selectedText.has_value());
    // Searches the whole encoded snapshot, since the text must not turn up in another field
    // either.
    EXPECT_FALSE(snapshot.encode().contains("hunter2"));
}

TEST_F(AppContextX11, AStoppedTargetGivesTheBudgetReasonWithinTheBudget)
{
    ASSERT_EQ(target_->command(QStringLiteral("focus line")), QStringLiteral("ok"));
    // First make sure the target answers at all, so that the reason below is the stop's.
    ASSERT_FALSE(captureUntil([](const auto& s) {
                     return !s.selectedTextDenialReason.has_value();
                 }).selectedTextDenialReason.has_value());

    ASSERT_EQ(::kill(static_cast<pid_t>(target_->pid()), SIGSTOP), 0);
    QElapsedTimer elapsed;
    elapsed.start();
    const AppContextSnapshotV1 stopped = capture();
    const qint64 firstMs = elapsed.elapsed();
    // The checks up to the SIGCONT are EXPECTs: a failed ASSERT would return with the target still
    // stopped.
    EXPECT_EQ(stopped.selectedTextDenialReason,
              AppContextSelectedTextDenialReason::captureBudgetExceeded);
    // The frontmost application comes from X11 and needs no answer from the stopped process, so it
    // is known even though the focused element is not.
    EXPECT_EQ(stopped.appIdentifier, QStringLiteral("rezuror_qt_text_target"));
    // The read is still waiting for the stopped application: the next capture is refused.
    elapsed.restart();
    const AppContextSnapshotV1 refused = capture();
    EXPECT_EQ(refused.selectedTextDenialReason,
              AppContextSelectedTextDenialReason::captureBudgetExceeded);
    EXPECT_TRUE(worker_.isReadInFlight());
    const qint64 secondMs = elapsed.elapsed();
    ::kill(static_cast<pid_t>(target_->pid()), SIGCONT);
    // A blocked caller would have waited for the bus's time-out, seconds; the budget is 0.1 s.
    EXPECT_LT(firstMs, 1000);
    EXPECT_LT(secondMs, 1000);
    // Once the target runs again the pending read must end, which frees the worker for later
    // captures.
    EXPECT_TRUE(waitUntil([&] { return !worker_.isReadInFlight(); }));
}
