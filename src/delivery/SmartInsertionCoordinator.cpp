/*
 * Decides for each dictation whether its text may still go into the target it started in. A
 * registered job holds the first snapshot; planning and revalidation each take a new one from the
 * captor and set it against the first. A replacement attempt takes no snapshot itself but compares
 * the one passed in, then hands the write to the replacer. Its two flags, one for delivery and one
 * for the write, are set independently of each other.
 */
#include "delivery/SmartInsertionCoordinator.h"

#include "delivery/SmartInsertionPlanner.h"

namespace rezuror {

SmartInsertionCoordinator::SmartInsertionCoordinator(
    std::shared_ptr<SmartInsertionTargetCapturing> targetCaptor,
    std::shared_ptr<SmartInsertionAtSpiSelectionReplacing> selectionReplacer)
    : targetCaptor_(std::move(targetCaptor)), selectionReplacer_(std::move(selectionReplacer))
{
}

SmartInsertionTargetSnapshot SmartInsertionCoordinator::captureTriggerTarget()
{
    return targetCaptor_->captureTarget();
}

void SmartInsertionCoordinator::registerJob(const QUuid& utteranceId,
                                            const SmartInsertionTargetSnapshot& capturedTarget)
{
    // Registering an identifier again replaces its entry, with a new target and both flags
    // cleared.
    jobs_.insert(utteranceId, JobState{capturedTarget, false, false});
}

void SmartInsertionCoordinator::removeJob(const QUuid& utteranceId)
{
    // From here on the identifier counts as unknown: claims are refused, and revalidation and
    // replacement report a missing captured target.
    jobs_.remove(utteranceId);
}

bool SmartInsertionCoordinator::claimDelivery(const QUuid& utteranceId)
{
    const auto job = jobs_.find(utteranceId);
    if (job == jobs_.end() || job->hasDelivered) {
        return false;
    }
    // Written through the iterator into the stored job, so the next claim for this identifier
    // finds it set.
    job->hasDelivered = true;
    return true;
}

SmartInsertionCoordinator::PlanAtDelivery SmartInsertionCoordinator::makePlanAtDelivery(
    const QString& transcript, std::optional<SmartInsertionRecommendation> recommendation,
    const QUuid& utteranceId)
{
    // Read even when no job is known; the planner then gets an empty captured target and the fresh
    // one.
    const SmartInsertionTargetSnapshot current = targetCaptor_->captureTarget();
    std::optional<SmartInsertionTargetSnapshot> captured;
    if (const auto job = jobs_.constFind(utteranceId); job != jobs_.constEnd()) {
        captured = job->capturedTarget;
    }
    return {SmartInsertionPlanner::makePlan(transcript, captured, current, recommendation),
            captured, current};
}

SmartInsertionActionRevalidation
SmartInsertionCoordinator::revalidateAction(const QUuid& utteranceId)
{
    const auto job = jobs_.constFind(utteranceId);
    if (job == jobs_.constEnd()) {
        return SmartInsertionActionRevalidation::mismatch(
            SmartInsertionReason::missingCapturedTarget);
    }
    // A copy, so the comparison below does not depend on the stored entry while the capture runs.
    const SmartInsertionTargetSnapshot captured = job->capturedTarget;
    const SmartInsertionTargetSnapshot current = targetCaptor_->captureTarget();
    // The classification is judged before the comparison, so a target that has turned secure is
    // reported as that and not as a mere mismatch.
    switch (current.classification) {
    case SmartInsertionTargetClassification::secure:
        return SmartInsertionActionRevalidation::mismatch(SmartInsertionReason::secureTarget);
    case SmartInsertionTargetClassification::protectedContent:
        return SmartInsertionActionRevalidation::mismatch(SmartInsertionReason::protectedTarget);
    case SmartInsertionTargetClassification::unclassifiable:
        // No identity is what a capture that ran out of time or found nothing returns.
        return current.identity ? SmartInsertionActionRevalidation::mismatch(
                                      SmartInsertionReason::unclassifiableTarget)
                                : SmartInsertionActionRevalidation::timedOut();
    case SmartInsertionTargetClassification::text:
        break;
    }
    if (captured.revalidationMatches(current)) {
        return SmartInsertionActionRevalidation::matched();
    }
    return SmartInsertionActionRevalidation::mismatch(revalidationReason(captured, current));
}

SmartInsertionReason
SmartInsertionCoordinator::revalidationReason(const SmartInsertionTargetSnapshot& captured,
                                              const SmartInsertionTargetSnapshot& current)
{
    // Reports the first difference, from the broadest to the narrowest: in another element the
    // range and the fingerprint mean nothing. If the cursor moved from position 5 to 9 in the same
    // element, the answer is a range mismatch, whatever the fingerprints say.
    if (captured.identity != current.identity) {
        return SmartInsertionReason::targetMismatch;
    }
    if (captured.selectionRange != current.selectionRange) {
        return SmartInsertionReason::rangeMismatch;
    }
    // Callers come here only after revalidationMatches has failed. With identity, range and
    // fingerprint all equal, the boundary is the reason left over.
    if (captured.selectedTextFingerprint == current.selectedTextFingerprint) {
        return SmartInsertionReason::boundaryMismatch;
    }
    return SmartInsertionReason::fingerprintMismatch;
}

SmartInsertionCoordinator::ReplacementAttempt
SmartInsertionCoordinator::attemptSelectionReplacementOutcome(
    const QUuid& utteranceId, const SmartInsertionPlan& plan,
    const SmartInsertionTargetSnapshot& currentTarget, const QDateTime& completedAt)
{
    using Outcome = SmartInsertionSelectionReplacementOutcome;
    using Strategy = TranscriptionDeliveryStrategy;
    using Status = TranscriptionDeliveryStatus;
    using Reason = SmartInsertionReason;
    const auto receipt = [&](Strategy strategy, Status status, Reason reason, bool matched) {
        return TranscriptionDeliveryReceipt{strategy, status, reason, matched, completedAt};
    };

    const auto job = jobs_.find(utteranceId);
    if (job == jobs_.end()) {
        return {Outcome::targetMismatch(Reason::missingCapturedTarget),
                receipt(Strategy::clipboardOnly, Status::clipboardOnly,
                        Reason::missingCapturedTarget, false)};
    }
    // Worked out before any early return, because the receipts for a duplicate and for the other
    // plans record it too.
    const bool matched = job->capturedTarget.revalidationMatches(currentTarget);
    // Comes before the look at the plan, so once a write has been attempted even a plan for
    // another strategy is answered as a duplicate.
    if (job->hasAttemptedSelectionReplacement) {
        return {Outcome::targetMismatch(Reason::duplicateDelivery),
                receipt(Strategy::clipboardOnly, Status::clipboardOnly, Reason::duplicateDelivery,
                        matched)};
    }
    switch (plan.kind) {
    case SmartInsertionPlan::Kind::commandV:
        // Nothing is delivered here: the receipt says only that the paste is planned, and the
        // reason `none` sets this outcome apart from a real mismatch.
        return {Outcome::targetMismatch(Reason::none),
                receipt(Strategy::commandV, Status::planned, Reason::none, matched)};
    case SmartInsertionPlan::Kind::clipboardOnly:
        return {Outcome::targetMismatch(plan.reason),
                receipt(Strategy::clipboardOnly, Status::clipboardOnly, plan.reason, matched)};
    case SmartInsertionPlan::Kind::replaceSelection:
        break;
    }
    // Refused before the flag is set, so this job may still attempt a write later, with a newer
    // snapshot.
    if (!matched) {
        const Reason reason = revalidationReason(job->capturedTarget, currentTarget);
        return {Outcome::targetMismatch(reason),
                receipt(Strategy::clipboardOnly, Status::clipboardOnly, reason, false)};
    }
    // Set before the write and never cleared: a second attempt can never write.
    job->hasAttemptedSelectionReplacement = true;
    // Blocks until the replacer answers. It gets the current snapshot, which has just been matched
    // against the captured one.
    switch (selectionReplacer_->replaceSelection(plan.text, currentTarget)) {
    case SmartInsertionAtSpiReplacementResult::completed:
        return {Outcome::of(Outcome::Kind::completed),
                receipt(Strategy::selectionReplacement, Status::completed, Reason::none, true)};
    // The target matched above but no longer did when the replacer looked, so the receipt records
    // no match. The strategy stays selection replacement, unlike the refusals above, which never
    // reached the replacer.
    case SmartInsertionAtSpiReplacementResult::targetMismatch:
        return {
            Outcome::targetMismatch(Reason::targetMismatch),
            receipt(Strategy::selectionReplacement, Status::failed, Reason::targetMismatch, false)};
    case SmartInsertionAtSpiReplacementResult::timeout:
        return {
            Outcome::of(Outcome::Kind::timeout),
            receipt(Strategy::selectionReplacement, Status::failed, Reason::actionTimedOut, true)};
    case SmartInsertionAtSpiReplacementResult::writeFailure:
        return {Outcome::of(Outcome::Kind::writeFailure),
                receipt(Strategy::selectionReplacement, Status::failed,
                        Reason::selectionReplacementFailed, true)};
    case SmartInsertionAtSpiReplacementResult::indeterminate:
        break;
    }
    // The text may already be in the target, so this is kept apart from a write failure, after
    // which another way of delivering cannot insert it twice.
    return {Outcome::of(Outcome::Kind::indeterminate),
            receipt(Strategy::selectionReplacement, Status::failed,
                    Reason::selectionReplacementIndeterminate, true)};
}

} // namespace rezuror
