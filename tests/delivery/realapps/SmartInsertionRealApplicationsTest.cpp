/*
 * Runs smart insertion against real Qt and GTK text fields in other processes and checks both the
 * reported outcome and the text each field holds afterwards. A captured target is registered under
 * an utterance, a plan is made at delivery, and the replacement is then attempted with that plan.
 * The coordinator keeps the state that links these calls, so they have to come in this order and
 * on the same coordinator. The captor and the replacer share one client and each have a time
 * budget of their own, which a test may change before it registers its job.
 */
#include "delivery/SmartInsertionCoordinator.h"
#include "delivery/SystemSmartInsertionAtSpiClient.h"
#include "delivery/SystemSmartInsertionAtSpiSelectionReplacer.h"
#include "delivery/SystemSmartInsertionTargetCaptor.h"
#include "delivery/targets/TextTargetProcess.h"
#include "platform/accessibility/AtSpiAccessibility.h"
#include "platform/workspace/X11Workspace.h"
#include "support/TestServices.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using Outcome = SmartInsertionSelectionReplacementOutcome;
using Reason = SmartInsertionReason;
using test::TextTargetProcess;
using test::waitUntil;

// The whole smart-insertion stack as the program builds it over the session's
// accessibility bus and X11 workspace. The stopped-target test uses the program's budgets
// (30 ms capture, 120 ms write); the others allow more, so that a machine busy with other
// tests does not turn a slow answer into a failed check.
class SmartInsertionRealApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_ATSPI();
        accessibility = std::make_shared<platform::AtSpiAccessibility>();
        workspace = std::make_shared<platform::X11Workspace>();
        client = std::make_shared<SystemSmartInsertionAtSpiClient>(accessibility, workspace);
        // Comes after the client is made, because the captor and the replacer built here both
        // receive it.
        useBudgets(300ms, 600ms);
        // Nothing could be captured with accessibility off. Stopping here gives a clear message in
        // place of a wait that runs out in each test.
        ASSERT_TRUE(accessibility->isEnabled(2s)) << "the session has accessibility switched off";
    }

    // Rebuilds the captor, the replacer and the coordinator. Call it before registerJob: the new
    // coordinator is another object than the one that took an earlier job.
    void useBudgets(std::chrono::milliseconds capture, std::chrono::milliseconds write)
    {
        captor = std::make_shared<SystemSmartInsertionTargetCaptor>(client, capture);
        replacer = std::make_shared<SystemSmartInsertionAtSpiSelectionReplacer>(client, write);
        coordinator = std::make_unique<SmartInsertionCoordinator>(captor, replacer);
    }

    // Waits until the application shows the change a test made to it.
    bool settled(const std::function<bool(const SmartInsertionTargetSnapshot&)>& condition)
    {
        // Reads through the captor and not the coordinator, so that waiting leaves the
        // coordinator's record of the utterance alone. The condition gets a new snapshot in each
        // round, and that snapshot may be empty or incomplete.
        return waitUntil([&] { return condition(captor->captureTarget()); });
    }

    bool isFrontmost(qint64 processIdentifier) const
    {
        const auto frontmost = workspace->frontmostApplication();
        return frontmost && frontmost->processIdentifier == processIdentifier;
    }

    // The target as the dictation hotkey would capture it, once the application is up on
    // the bus with the expected selection.
    SmartInsertionTargetSnapshot captureWhenReady(qint64 processIdentifier,
                                                  SmartInsertionSelectionRange selection)
    {
        SmartInsertionTargetSnapshot snapshot;
        waitUntil([&] {
            // The capture takes no process id and reads whatever has the focus, so the right
            // application has to be in front first.
            if (!isFrontmost(processIdentifier)) {
                return false;
            }
            snapshot = coordinator->captureTriggerTarget();
            return snapshot.isEligibleTextTarget() && snapshot.selectionRange == selection;
        });
        // When the wait runs out this is the last snapshot taken, or a default one if the
        // application never came to the front. Callers therefore assert that it is eligible.
        return snapshot;
    }

    // Starts the Qt target with `lineText` in its line field and the given range selected, counted
    // in UTF-16 units. Returns null when the process did not start, which the tests assert against
    // before using it.
    std::unique_ptr<TextTargetProcess> startQtTarget(const QString& lineText, qint64 location,
                                                     qint64 length)
    {
        auto target = TextTargetProcess::startQtTarget();
        if (!target) {
            return nullptr;
        }
        target->command(QStringLiteral("activate"));
        // Percent encoding keeps spaces and characters outside ASCII intact in a one-line command.
        // The text is set before the selection, which refers to positions in it.
        target->command(QStringLiteral("set line ") + test::percentEncoded(lineText));
        target->command(QStringLiteral("select line %1 %2").arg(location).arg(length));
        return target;
    }

    QDateTime now() const { return QDateTime::currentDateTimeUtc(); }

    std::shared_ptr<platform::AtSpiAccessibility> accessibility;
    std::shared_ptr<platform::X11Workspace> workspace;
    std::shared_ptr<SystemSmartInsertionAtSpiClient> client;
    std::shared_ptr<SystemSmartInsertionTargetCaptor> captor;
    std::shared_ptr<SystemSmartInsertionAtSpiSelectionReplacer> replacer;
    std::unique_ptr<SmartInsertionCoordinator> coordinator;
    // GoogleTest builds a new fixture for each test, so each test has its own utterance and no
    // delivery counts as a duplicate of another test's.
    const QUuid utterance = QUuid::createUuid();
};

// "héllo😀 world": the emoji is two UTF-16 units, so "world" starts at unit 8.
const QString emojiText = QStringLiteral("h\u00e9llo\U0001F600 world");

TEST_F(SmartInsertionRealApplicationsTest, QtLineEditSelectionIsReplacedExactlyOnce)
{
    const auto target = startQtTarget(emojiText, 8, 5);
    ASSERT_TRUE(target) << "the Qt target did not start";
    const SmartInsertionTargetSnapshot captured =
        captureWhenReady(target->processIdentifier(), {8, 5});
    ASSERT_TRUE(captured.isEligibleTextTarget())
        << "the Qt line edit never became a complete target";
    EXPECT_EQ(captured.identity->role, QStringLiteral("AXTextField"));
    // The prefix is the single character before the selection, the space at unit 7. The selection
    // ends at unit 13, the end of the text, so there is no suffix.
    EXPECT_EQ(captured.prefix, QStringLiteral(" "));
    EXPECT_FALSE(captured.suffix);
    // The fingerprint must equal one computed from "world" under a bound of 4096, which five
    // characters do not reach.
    EXPECT_EQ(captured.selectedTextFingerprint,
              SmartInsertionSelectedTextFingerprint::bounded(QStringLiteral("world"), 4096));

    coordinator->registerJob(utterance, captured);
    // The first claim of an utterance has to succeed before the delivery goes on.
    ASSERT_TRUE(coordinator->claimDelivery(utterance));
    const auto delivery = coordinator->makePlanAtDelivery(
        QStringLiteral("th\u00e9re"), SmartInsertionRecommendation::replaceSelection, utterance);
    ASSERT_EQ(delivery.plan, SmartInsertionPlan::replaceSelection(QStringLiteral("th\u00e9re")));
    // Nothing has touched the field since the capture, so a fresh reading still matches the
    // registered target.
    EXPECT_EQ(coordinator->revalidateAction(utterance),
              SmartInsertionActionRevalidation::matched());
    const auto first = coordinator->attemptSelectionReplacementOutcome(
        utterance, delivery.plan, delivery.currentTarget, now());
    EXPECT_EQ(first.outcome, Outcome::of(Outcome::Kind::completed));
    EXPECT_EQ(first.receipt.strategy, TranscriptionDeliveryStrategy::selectionReplacement);
    EXPECT_EQ(first.receipt.status, TranscriptionDeliveryStatus::completed);
    // The field is read back through the target's own command channel, so the check does not
    // depend on the accessibility bus that made the change.
    EXPECT_EQ(target->value(QStringLiteral("line")),
              QStringLiteral("h\u00e9llo\U0001F600 th\u00e9re"));

    // Repeats the call with the same utterance, plan and target. The refusal names the duplicate
    // as its reason, and the unchanged field shows that nothing was inserted a second time.
    const auto second = coordinator->attemptSelectionReplacementOutcome(
        utterance, delivery.plan, delivery.currentTarget, now());
    EXPECT_EQ(second.outcome, Outcome::targetMismatch(Reason::duplicateDelivery));
    EXPECT_EQ(second.receipt.reason, Reason::duplicateDelivery);
    EXPECT_EQ(target->value(QStringLiteral("line")),
              QStringLiteral("h\u00e9llo\U0001F600 th\u00e9re"));
}

TEST_F(SmartInsertionRealApplicationsTest, GtkEntrySelectionIsReplacedExactlyOnce)
{
    const auto target = TextTargetProcess::startGtkEntry(emojiText);
    ASSERT_TRUE(target) << "zenity did not start";
    // zenity selects its whole entry; select "world" through the bus, in UTF-16 units.
    ASSERT_TRUE(waitUntil([&] {
        if (!isFrontmost(target->processIdentifier())) {
            return false;
        }
        // The entry may not be on the bus yet, so finding the element and setting its range are
        // tried again until both succeed. Each call has a deadline of 1000 ms.
        const auto focused = accessibility->focusedElement(
            platform::AccessibilityElement::application(target->processIdentifier()),
            QDeadlineTimer(1000));
        return focused &&
               accessibility->setSelectedRange(*focused, {8, 5}, QDeadlineTimer(1000)).has_value();
    })) << "the GTK entry never came up on the accessibility bus";
    // Waits until a capture reports the range just set, because zenity's own selection of the
    // whole entry would give a different plan target.
    const SmartInsertionTargetSnapshot captured =
        captureWhenReady(target->processIdentifier(), {8, 5});
    ASSERT_TRUE(captured.isEligibleTextTarget()) << "the GTK entry never became a complete target";
    EXPECT_EQ(captured.identity->role, QStringLiteral("AXTextField"));
    EXPECT_EQ(captured.prefix, QStringLiteral(" "));

    coordinator->registerJob(utterance, captured);
    ASSERT_TRUE(coordinator->claimDelivery(utterance));
    const auto delivery = coordinator->makePlanAtDelivery(
        QStringLiteral("th\u00e9re"), SmartInsertionRecommendation::replaceSelection, utterance);
    ASSERT_EQ(delivery.plan.kind, SmartInsertionPlan::Kind::replaceSelection);
    EXPECT_EQ(coordinator
                  ->attemptSelectionReplacementOutcome(utterance, delivery.plan,
                                                       delivery.currentTarget, now())
                  .outcome,
              Outcome::of(Outcome::Kind::completed));
    // The first attempt used up the utterance, so the same call is now refused for GTK as it is
    // for Qt.
    EXPECT_EQ(coordinator
                  ->attemptSelectionReplacementOutcome(utterance, delivery.plan,
                                                       delivery.currentTarget, now())
                  .outcome,
              Outcome::targetMismatch(Reason::duplicateDelivery));

    // Confirm the dialog as a user would; zenity prints what its entry holds.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    // This answer comes from zenity's output and not from the bus, so it shows that the widget
    // itself took the new text. The wait ends after 10 s.
    EXPECT_EQ(target->confirmedGtkText(10s), QStringLiteral("h\u00e9llo\U0001F600 th\u00e9re"));
}

TEST_F(SmartInsertionRealApplicationsTest, ATargetThatChangedIsNotWrittenAndTheReceiptSaysWhy)
{
    // "beta" starts at unit 6 and is 4 units long.
    const auto target = startQtTarget(QStringLiteral("alpha beta"), 6, 4);
    ASSERT_TRUE(target);
    const SmartInsertionTargetSnapshot captured =
        captureWhenReady(target->processIdentifier(), {6, 4});
    ASSERT_TRUE(captured.isEligibleTextTarget());
    coordinator->registerJob(utterance, captured);
    // The plan is made while the target still matches, so the refusals below come from the changes
    // that follow and not from the plan.
    const auto delivery = coordinator->makePlanAtDelivery(
        QStringLiteral("gamma"), SmartInsertionRecommendation::replaceSelection, utterance);
    ASSERT_EQ(delivery.plan.kind, SmartInsertionPlan::Kind::replaceSelection);

    // The selection changes in the same field: the fresh reading no longer matches.
    target->command(QStringLiteral("select line 0 5"));
    // revalidateAction reads the target anew, so the bus must already report the new range when it
    // is called.
    ASSERT_TRUE(settled([](const SmartInsertionTargetSnapshot& s) {
        return s.selectionRange == SmartInsertionSelectionRange{0, 5};
    }));
    // The element is the same but its range is now {0, 5} instead of {6, 4}, which gives the range
    // as the reason.
    EXPECT_EQ(coordinator->revalidateAction(utterance),
              SmartInsertionActionRevalidation::mismatch(Reason::rangeMismatch));

    // Focus moves to the other field before the write.
    target->command(QStringLiteral("set area ") +
                    test::percentEncoded(QStringLiteral("other text")));
    target->command(QStringLiteral("select area 0 5"));
    // Eligibility is tested first because the comparison after it reads the snapshot's identity,
    // which an incomplete snapshot may lack.
    ASSERT_TRUE(settled([&](const SmartInsertionTargetSnapshot& s) {
        return s.isEligibleTextTarget() &&
               s.identity->elementIdentifier != captured.identity->elementIdentifier;
    }));
    // The range differs here as well, {0, 5} against {6, 4}, yet the reason is the target: another
    // element outweighs another range.
    EXPECT_EQ(coordinator->revalidateAction(utterance),
              SmartInsertionActionRevalidation::mismatch(Reason::targetMismatch));
    // The plan and the target passed in are the old ones, which agree with each other. The attempt
    // can refuse only by looking at the field that has the focus now.
    const auto attempt = coordinator->attemptSelectionReplacementOutcome(
        utterance, delivery.plan, delivery.currentTarget, now());
    EXPECT_EQ(attempt.outcome, Outcome::targetMismatch(Reason::targetMismatch));
    EXPECT_EQ(attempt.receipt.reason, Reason::targetMismatch);
    EXPECT_FALSE(attempt.receipt.targetMatched);
    // Both fields are read, since "gamma" must reach neither the field it was meant for nor the
    // one that took the focus.
    EXPECT_EQ(target->value(QStringLiteral("line")), QStringLiteral("alpha beta"));
    EXPECT_EQ(target->value(QStringLiteral("area")), QStringLiteral("other text"));
}

TEST_F(SmartInsertionRealApplicationsTest,
       AStoppedTargetMakesCaptureAndWriteGiveUpAndNothingStaleIsWritten)
{
    // Switches to the program's own budgets before the job is registered, as useBudgets replaces
    // the coordinator.
    useBudgets(SystemSmartInsertionTargetCaptor::systemCaptureBudget,
               SystemSmartInsertionAtSpiSelectionReplacer::systemWriteBudget);
    const auto target = startQtTarget(QStringLiteral("alpha beta"), 6, 4);
    ASSERT_TRUE(target);
    const SmartInsertionTargetSnapshot captured =
        captureWhenReady(target->processIdentifier(), {6, 4});
    ASSERT_TRUE(captured.isEligibleTextTarget());
    coordinator->registerJob(utterance, captured);
    std::optional<SmartInsertionCoordinator::PlanAtDelivery> delivery;
    // With a capture budget of 30 ms a busy machine may miss a reading and get another kind of
    // plan, so planning is repeated until it yields a replacement.
    ASSERT_TRUE(waitUntil([&] {
        delivery = coordinator->makePlanAtDelivery(
            QStringLiteral("gamma"), SmartInsertionRecommendation::replaceSelection, utterance);
        return delivery->plan.kind == SmartInsertionPlan::Kind::replaceSelection;
    }));

    ASSERT_EQ(::kill(static_cast<pid_t>(target->processIdentifier()), SIGSTOP), 0);
    // A stopped process never answers; the default D-Bus time-out would be 25 s, the
    // budgets are 30 ms and 120 ms.
    auto started = SmartInsertionClock::now();
    // A capture that runs out of time gives the empty snapshot, not the last good one, so old data
    // cannot pass for a current target.
    EXPECT_EQ(captor->captureTarget(), SmartInsertionTargetSnapshot::empty());
    // One second leaves a loaded machine ample room above the 30 ms budget and is still far below
    // the 25 s of a blocked call.
    EXPECT_LT(SmartInsertionClock::now() - started, 1s);
    // A target that does not answer is reported as timed out and kept apart from one that answered
    // with something different.
    EXPECT_EQ(coordinator->revalidateAction(utterance),
              SmartInsertionActionRevalidation::timedOut());

    started = SmartInsertionClock::now();
    const auto attempt = coordinator->attemptSelectionReplacementOutcome(
        utterance, delivery->plan, delivery->currentTarget, now());
    EXPECT_LT(SmartInsertionClock::now() - started, 1s);
    // Either outcome means that the attempt gave up without a write. The receipt must say failed
    // in both cases.
    EXPECT_TRUE(attempt.outcome == Outcome::of(Outcome::Kind::timeout) ||
                attempt.outcome == Outcome::targetMismatch(Reason::targetMismatch));
    EXPECT_EQ(attempt.receipt.status, TranscriptionDeliveryStatus::failed);

    // The target has to run again before it can answer the value command below. The checks since
    // the SIGSTOP are EXPECTs, so a failure among them still reaches this line.
    ASSERT_EQ(::kill(static_cast<pid_t>(target->processIdentifier()), SIGCONT), 0);
    // The target works through the messages queued while it was stopped; none was a write.
    EXPECT_EQ(target->value(QStringLiteral("line")), QStringLiteral("alpha beta"));
    // The failed attempt used up the utterance too: although the target answers again, a late
    // repeat is refused as a duplicate and not written.
    EXPECT_EQ(coordinator
                  ->attemptSelectionReplacementOutcome(utterance, delivery->plan,
                                                       delivery->currentTarget, now())
                  .outcome,
              Outcome::targetMismatch(Reason::duplicateDelivery));
    EXPECT_EQ(target->value(QStringLiteral("line")), QStringLiteral("alpha beta"));
}

TEST_F(SmartInsertionRealApplicationsTest, APasswordFieldIsNeverReadOrWritten)
{
    // Starts the process directly, because the fixture's startQtTarget would select text in the
    // line field.
    const auto target = TextTargetProcess::startQtTarget();
    ASSERT_TRUE(target);
    target->command(QStringLiteral("activate"));
    target->command(QStringLiteral("set password hunter2"));
    target->command(QStringLiteral("select password 0 7"));
    SmartInsertionTargetSnapshot captured;
    // Early captures may see another window or no element at all, so the wait asks for the right
    // process, an identity and the secure classification together.
    ASSERT_TRUE(waitUntil([&] {
        captured = coordinator->captureTriggerTarget();
        return isFrontmost(target->processIdentifier()) && captured.identity &&
               captured.classification == SmartInsertionTargetClassification::secure;
    })) << "the password field was never seen as secure";
    EXPECT_EQ(captured.identity->role, QStringLiteral("AXSecureTextField"));
    // The field is identified by its role, but the range, the fingerprint and the prefix, which
    // would tell something about its content, stay unset.
    EXPECT_FALSE(captured.selectionRange);
    EXPECT_FALSE(captured.selectedTextFingerprint);
    EXPECT_FALSE(captured.prefix);

    coordinator->registerJob(utterance, captured);
    const auto delivery = coordinator->makePlanAtDelivery(
        QStringLiteral("leak"), SmartInsertionRecommendation::replaceSelection, utterance);
    // The recommendation asked for a replacement. The secure target overrides it, and the plan
    // falls back to the clipboard and gives the reason.
    EXPECT_EQ(delivery.plan, SmartInsertionPlan::clipboardOnly(Reason::secureTarget));
    // Calls the replacer directly, past the coordinator's plan, to show that the writing step
    // refuses a secure target by itself.
    EXPECT_EQ(replacer->replaceSelection(QStringLiteral("leak"), delivery.currentTarget),
              SmartInsertionAtSpiReplacementResult::targetMismatch);
    EXPECT_EQ(target->value(QStringLiteral("password")), QStringLiteral("hunter2"));
}

} // namespace
} // namespace rezuror
