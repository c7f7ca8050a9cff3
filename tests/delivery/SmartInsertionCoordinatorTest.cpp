/*
 * Follows a dictation through the coordinator: the target is captured and registered at the
 * trigger, a plan is made at delivery, and the attempt then writes to the selection or reports why
 * it did not. The system captor and replacer run against an in-memory desktop whose focus,
 * selection, hangs and refusals the tests control. Most checks come in pairs, the reported outcome
 * and the desktop's write count, because a refusal is worth nothing if text was written all the
 * same. Registration has to come first, since without a captured target nothing is claimed or
 * replaced.
 */
#include "InMemorySmartInsertionDesktop.h"

#include "delivery/SmartInsertionCoordinator.h"
#include "delivery/SystemSmartInsertionAtSpiSelectionReplacer.h"
#include "delivery/SystemSmartInsertionTargetCaptor.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <thread>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using Outcome = SmartInsertionSelectionReplacementOutcome;
using Reason = SmartInsertionReason;
using Revalidation = SmartInsertionActionRevalidation;

// The coordinator with the system captor and replacer over an editor in memory.
class SmartInsertionCoordinatorTest : public ::testing::Test {
protected:
    test::InMemorySmartInsertionDesktop desktop;
    // Two seconds keep ordinary tests clear of a time-out. The test with a hung target builds its
    // own coordinator with short budgets.
    std::shared_ptr<SystemSmartInsertionTargetCaptor> captor =
        std::make_shared<SystemSmartInsertionTargetCaptor>(desktop.client, 2s);
    std::shared_ptr<SystemSmartInsertionAtSpiSelectionReplacer> replacer =
        std::make_shared<SystemSmartInsertionAtSpiSelectionReplacer>(desktop.client, 2s);
    // Shares the captor and replacer with the fixture, so tests and TearDown can also call them
    // directly.
    SmartInsertionCoordinator coordinator{captor, replacer};
    const QUuid utterance = QUuid::createUuid();
    // Handed to the attempt instead of being read from a clock, so a whole receipt can be
    // compared.
    const QDateTime completedAt = QDateTime(QDate(2026, 12, 15), QTime(4, 0), QTimeZone::utc());

    void TearDown() override
    {
        // Let an operation a test left on the shared workers end before the next test.
        desktop.accessibility->setHung(test::InMemorySmartInsertionDesktop::editorProcess, false);
        desktop.setFrontmost(QStringLiteral("org.example.Editor"));
        // Puts an ordinary, answering target in front again. The loops below end when a capture or
        // a comparison succeeds, so the hang must be lifted and the focus restored before they
        // start.
        desktop.select(desktop.line, 0, 0);
        while (!captor->captureTarget().identity) {
            std::this_thread::yield();
        }
        // An empty snapshot matches no target, so this probe writes nothing. A mismatch means the
        // replacer really compared the two; any other result means it is not ready yet.
        while (replacer->replaceSelection(QString(), SmartInsertionTargetSnapshot::empty()) !=
               SmartInsertionAtSpiReplacementResult::targetMismatch) {
            std::this_thread::yield();
        }
    }

    // The dictation starts with "world" selected in the line field.
    void startWithWorldSelected()
    {
        // The field holds "hello world": five letters and a space put "world" at offset 6, with
        // length 5.
        desktop.select(desktop.line, 6, 5);
        coordinator.registerJob(utterance, coordinator.captureTriggerTarget());
    }
};

TEST_F(SmartInsertionCoordinatorTest, ReplacesTheSelectionOnceAndRefusesTheSecondDelivery)
{
    startWithWorldSelected();
    ASSERT_TRUE(coordinator.claimDelivery(utterance));
    // A claim succeeds once per registered dictation. It does not use up the write, which the
    // attempt further down still makes.
    EXPECT_FALSE(coordinator.claimDelivery(utterance));
    const auto delivery = coordinator.makePlanAtDelivery(
        QStringLiteral("there"), SmartInsertionRecommendation::replaceSelection, utterance);
    ASSERT_EQ(delivery.plan, SmartInsertionPlan::replaceSelection(QStringLiteral("there")));
    EXPECT_EQ(coordinator.revalidateAction(utterance), Revalidation::matched());

    const auto first = coordinator.attemptSelectionReplacementOutcome(
        utterance, delivery.plan, delivery.currentTarget, completedAt);
    EXPECT_EQ(first.outcome, Outcome::of(Outcome::Kind::completed));
    EXPECT_EQ(first.receipt,
              (TranscriptionDeliveryReceipt{TranscriptionDeliveryStrategy::selectionReplacement,
                                            TranscriptionDeliveryStatus::completed, Reason::none,
                                            true, completedAt}));
    EXPECT_EQ(desktop.accessibility->textOf(desktop.line), QStringLiteral("hello there"));

    // The same arguments again, although the selection has since been replaced. The reason must be
    // duplicateDelivery, so the repeat is recognised by its dictation and not by the altered text.
    const auto second = coordinator.attemptSelectionReplacementOutcome(
        utterance, delivery.plan, delivery.currentTarget, completedAt);
    EXPECT_EQ(second.outcome, Outcome::targetMismatch(Reason::duplicateDelivery));
    EXPECT_EQ(second.receipt.strategy, TranscriptionDeliveryStrategy::clipboardOnly);
    EXPECT_EQ(second.receipt.reason, Reason::duplicateDelivery);
    EXPECT_EQ(desktop.accessibility->writeCount(), 1);
    EXPECT_EQ(desktop.accessibility->textOf(desktop.line), QStringLiteral("hello there"));
}

TEST_F(SmartInsertionCoordinatorTest, ACaretPlanIsPastedNotWritten)
{
    desktop.select(desktop.line, 5, 0); // after "hello", before " world"
    coordinator.registerJob(utterance, coordinator.captureTriggerTarget());
    const auto delivery = coordinator.makePlanAtDelivery(
        QStringLiteral("there"), SmartInsertionRecommendation::insert, utterance);
    // The caret directly follows "hello", so a space is put in front. None is added behind,
    // because " world" already begins with one; pasting gives "hello there world".
    ASSERT_EQ(delivery.plan, SmartInsertionPlan::commandV(QStringLiteral(" there")));
    const auto attempt = coordinator.attemptSelectionReplacementOutcome(
        utterance, delivery.plan, delivery.currentTarget, completedAt);
    // A mismatch with reason none is no error here: it tells the caller that nothing was written
    // and that the paste is still to be done. That is why the receipt says planned and the target
    // counts as matched.
    EXPECT_EQ(attempt.outcome, Outcome::targetMismatch(Reason::none));
    EXPECT_EQ(attempt.receipt.strategy, TranscriptionDeliveryStrategy::commandV);
    EXPECT_EQ(attempt.receipt.status, TranscriptionDeliveryStatus::planned);
    EXPECT_TRUE(attempt.receipt.targetMatched);
    EXPECT_EQ(desktop.accessibility->writeCount(), 0);
}

TEST_F(SmartInsertionCoordinatorTest, AChangedSelectionIsNotWrittenAndTheReceiptSaysWhy)
{
    startWithWorldSelected();
    desktop.select(desktop.line, 0, 5); // the user selected "hello" meanwhile
    EXPECT_EQ(coordinator.revalidateAction(utterance),
              Revalidation::mismatch(Reason::rangeMismatch));
    const auto delivery = coordinator.makePlanAtDelivery(
        QStringLiteral("there"), SmartInsertionRecommendation::replaceSelection, utterance);
    EXPECT_EQ(delivery.plan, SmartInsertionPlan::clipboardOnly(Reason::rangeMismatch));
    // The plan just made is already clipboardOnly, so a replacement plan is built by hand. The
    // attempt must refuse it by itself instead of relying on the planner.
    const auto attempt = coordinator.attemptSelectionReplacementOutcome(
        utterance, SmartInsertionPlan::replaceSelection(QStringLiteral("there")),
        delivery.currentTarget, completedAt);
    EXPECT_EQ(attempt.outcome, Outcome::targetMismatch(Reason::rangeMismatch));
    EXPECT_FALSE(attempt.receipt.targetMatched);
    EXPECT_EQ(desktop.accessibility->writeCount(), 0);
}

TEST_F(SmartInsertionCoordinatorTest, FocusMovedBetweenPlanAndWriteIsRefusedByTheReplacer)
{
    startWithWorldSelected();
    const auto delivery = coordinator.makePlanAtDelivery(
        QStringLiteral("there"), SmartInsertionRecommendation::replaceSelection, utterance);
    ASSERT_EQ(delivery.plan.kind, SmartInsertionPlan::Kind::replaceSelection);
    // Focus moves after the plan was made, so delivery.currentTarget still describes the line
    // field. The replacer's own fresh reading is what notices the change.
    desktop.select(desktop.area, 0, 5);
    const auto attempt = coordinator.attemptSelectionReplacementOutcome(
        utterance, delivery.plan, delivery.currentTarget, completedAt);
    EXPECT_EQ(attempt.outcome, Outcome::targetMismatch(Reason::targetMismatch));
    // Unlike a refusal before the write is tried, this one keeps the selectionReplacement strategy
    // and reports it as failed.
    EXPECT_EQ(attempt.receipt.strategy, TranscriptionDeliveryStrategy::selectionReplacement);
    EXPECT_EQ(attempt.receipt.status, TranscriptionDeliveryStatus::failed);
    EXPECT_FALSE(attempt.receipt.targetMatched);
    EXPECT_EQ(desktop.accessibility->writeCount(), 0);
    // The attempt was made: the dictation gets no second write.
    EXPECT_EQ(coordinator
                  .attemptSelectionReplacementOutcome(utterance, delivery.plan,
                                                      delivery.currentTarget, completedAt)
                  .outcome,
              Outcome::targetMismatch(Reason::duplicateDelivery));
}

TEST_F(SmartInsertionCoordinatorTest, FocusMovingDuringTheFreshReadingIsCaught)
{
    startWithWorldSelected();
    const auto delivery = coordinator.makePlanAtDelivery(
        QStringLiteral("there"), SmartInsertionRecommendation::replaceSelection, utterance);
    // The replacer's first call (the focused element) sees the line; focus then moves.
    desktop.accessibility->onNextCall(test::InMemorySmartInsertionDesktop::editorProcess, [this] {
        // Joined at once, so the focus has already moved when the hook returns and the rest of the
        // reading sees the other field.
        std::thread([this] { desktop.accessibility->focus(desktop.area); }).join();
    });
    const auto attempt = coordinator.attemptSelectionReplacementOutcome(
        utterance, delivery.plan, delivery.currentTarget, completedAt);
    EXPECT_EQ(attempt.outcome, Outcome::targetMismatch(Reason::targetMismatch));
    EXPECT_EQ(desktop.accessibility->writeCount(), 0);
}

TEST_F(SmartInsertionCoordinatorTest, AHungTargetTimesOutAndNothingStaleIsWrittenAfterItResumes)
{
    // Short budgets let the hang run into its time-outs quickly.
    SmartInsertionCoordinator quick(
        std::make_shared<SystemSmartInsertionTargetCaptor>(desktop.client, 30ms),
        std::make_shared<SystemSmartInsertionAtSpiSelectionReplacer>(desktop.client, 120ms));
    desktop.select(desktop.line, 6, 5);
    quick.registerJob(utterance, quick.captureTriggerTarget());
    const auto delivery = quick.makePlanAtDelivery(
        QStringLiteral("there"), SmartInsertionRecommendation::replaceSelection, utterance);
    ASSERT_EQ(delivery.plan.kind, SmartInsertionPlan::Kind::replaceSelection);

    // The target hangs after the plan is made, so a valid replacement plan is on hand when the
    // application stops answering.
    desktop.accessibility->setHung(test::InMemorySmartInsertionDesktop::editorProcess, true);
    EXPECT_EQ(quick.revalidateAction(utterance), Revalidation::timedOut());
    const auto attempt = quick.attemptSelectionReplacementOutcome(
        utterance, delivery.plan, delivery.currentTarget, completedAt);
    // The replacer cannot even learn which element has focus before its budget ends: it
    // writes nothing, and says so as a mismatch or a time-out depending on which comes first.
    EXPECT_TRUE(attempt.outcome == Outcome::targetMismatch(Reason::targetMismatch) ||
                attempt.outcome == Outcome::of(Outcome::Kind::timeout));
    EXPECT_EQ(attempt.receipt.status, TranscriptionDeliveryStatus::failed);
    // Resuming lets any call that was still waiting go on. The text and the write count must stay
    // as they were, because the caller has already been told that the attempt failed.
    desktop.accessibility->setHung(test::InMemorySmartInsertionDesktop::editorProcess, false);
    EXPECT_EQ(desktop.accessibility->textOf(desktop.line), QStringLiteral("hello world"));
    EXPECT_EQ(desktop.accessibility->writeCount(), 0);
}

TEST_F(SmartInsertionCoordinatorTest, AWriteTheApplicationRefusesIsAFailureNotAnIndeterminateWrite)
{
    startWithWorldSelected();
    const auto delivery = coordinator.makePlanAtDelivery(
        QStringLiteral("there"), SmartInsertionRecommendation::replaceSelection, utterance);
    // Refused after planning, so the plan is still a replacement and the failure arises at the
    // write itself.
    desktop.accessibility->refuseWrites(desktop.line,
                                        platform::AccessibilityError::Kind::notSupported);
    const auto attempt = coordinator.attemptSelectionReplacementOutcome(
        utterance, delivery.plan, delivery.currentTarget, completedAt);
    // The application's refusal makes it certain that nothing changed, so this is reported as a
    // plain failure. The target still counts as matched: it was the right one and just did not
    // accept the text.
    EXPECT_EQ(attempt.outcome, Outcome::of(Outcome::Kind::writeFailure));
    EXPECT_EQ(attempt.receipt.reason, Reason::selectionReplacementFailed);
    EXPECT_TRUE(attempt.receipt.targetMatched);
}

TEST_F(SmartInsertionCoordinatorTest, AnUnknownOrRemovedDictationHasNoCapturedTarget)
{
    // Nothing has been registered yet; after removeJob() the answer must be the same as for a
    // dictation that was never known.
    EXPECT_FALSE(coordinator.claimDelivery(utterance));
    startWithWorldSelected();
    coordinator.removeJob(utterance);
    EXPECT_FALSE(coordinator.claimDelivery(utterance));
    EXPECT_EQ(coordinator.revalidateAction(utterance),
              Revalidation::mismatch(Reason::missingCapturedTarget));
    EXPECT_EQ(coordinator
                  .makePlanAtDelivery(QStringLiteral("there"),
                                      SmartInsertionRecommendation::replaceSelection, utterance)
                  .plan,
              SmartInsertionPlan::clipboardOnly(Reason::missingCapturedTarget));
    // The plan and the current target passed in are both usable. What is missing is the target
    // captured at the trigger, and without it there is nothing to compare against.
    const auto attempt = coordinator.attemptSelectionReplacementOutcome(
        utterance, SmartInsertionPlan::replaceSelection(QStringLiteral("there")),
        captor->captureTarget(), completedAt);
    EXPECT_EQ(attempt.outcome, Outcome::targetMismatch(Reason::missingCapturedTarget));
    EXPECT_FALSE(attempt.receipt.targetMatched);
}

TEST_F(SmartInsertionCoordinatorTest, APasswordFieldIsNeverWritten)
{
    // Selects all seven characters, so it is the kind of field and not a missing selection that
    // rules the target out.
    desktop.select(desktop.password, 0, 7);
    coordinator.registerJob(utterance, coordinator.captureTriggerTarget());
    // The selection is unchanged since the capture, yet revalidation fails: a secure field is
    // refused before any question of whether it still matches.
    EXPECT_EQ(coordinator.revalidateAction(utterance),
              Revalidation::mismatch(Reason::secureTarget));
    const auto delivery = coordinator.makePlanAtDelivery(
        QStringLiteral("there"), SmartInsertionRecommendation::replaceSelection, utterance);
    EXPECT_EQ(delivery.plan, SmartInsertionPlan::clipboardOnly(Reason::secureTarget));
    // Even a replacement asked for directly finds no eligible target.
    EXPECT_EQ(replacer->replaceSelection(QStringLiteral("there"), delivery.currentTarget),
              SmartInsertionAtSpiReplacementResult::targetMismatch);
    EXPECT_EQ(desktop.accessibility->textOf(desktop.password), QStringLiteral("hunter2"));
    EXPECT_EQ(desktop.accessibility->writeCount(), 0);
}

} // namespace
} // namespace rezuror
