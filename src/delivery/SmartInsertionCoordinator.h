/*
 * Holds the state that ties a dictation's start to its delivery. A job must be registered before
 * it can be claimed, revalidated or used for a replacement, and it stays until it is removed.
 * Planning returns the snapshot it took, which the caller can pass on to the replacement attempt,
 * so that plan and write are judged against the same reading.
 */
#pragma once

#include "delivery/SmartInsertionAtSpiSelectionReplacing.h"
#include "delivery/SmartInsertionActionRevalidation.h"
#include "delivery/SmartInsertionPlan.h"
#include "delivery/SmartInsertionRecommendation.h"
#include "delivery/SmartInsertionSelectionReplacementOutcome.h"
#include "delivery/SmartInsertionTargetCapturing.h"
#include "delivery/TranscriptionDeliveryReceipt.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

#include <memory>
#include <optional>

namespace rezuror {

// Keeps, per dictation, the target captured when it started, and makes sure a dictation
// is delivered at most once and an accessibility write is attempted at most once. Main
// thread only.
class SmartInsertionCoordinator {
public:
    SmartInsertionCoordinator(
        std::shared_ptr<SmartInsertionTargetCapturing> targetCaptor,
        std::shared_ptr<SmartInsertionAtSpiSelectionReplacing> selectionReplacer);

    struct PlanAtDelivery {
        SmartInsertionPlan plan;
        // Empty when the dictation has no registered job.
        std::optional<SmartInsertionTargetSnapshot> capturedTarget;
        SmartInsertionTargetSnapshot currentTarget;
    };
    // The outcome tells the caller what to do next; the receipt is the record of the same attempt,
    // stamped with the completion time passed in.
    struct ReplacementAttempt {
        SmartInsertionSelectionReplacementOutcome outcome;
        TranscriptionDeliveryReceipt receipt;
    };

    SmartInsertionTargetSnapshot captureTriggerTarget();
    void registerJob(const QUuid& utteranceId, const SmartInsertionTargetSnapshot& capturedTarget);
    void removeJob(const QUuid& utteranceId);
    // True exactly once per registered dictation.
    bool claimDelivery(const QUuid& utteranceId);
    PlanAtDelivery makePlanAtDelivery(const QString& transcript,
                                      std::optional<SmartInsertionRecommendation> recommendation,
                                      const QUuid& utteranceId);
    // Takes a fresh snapshot but changes no job state, so it can be repeated.
    SmartInsertionActionRevalidation revalidateAction(const QUuid& utteranceId);
    // Uses up the job's single write only when the plan asks for a replacement and the target
    // still matches.
    ReplacementAttempt
    attemptSelectionReplacementOutcome(const QUuid& utteranceId, const SmartInsertionPlan& plan,
                                       const SmartInsertionTargetSnapshot& currentTarget,
                                       const QDateTime& completedAt);

private:
    // Both flags go only from false to true while the job is registered.
    struct JobState {
        SmartInsertionTargetSnapshot capturedTarget;
        bool hasAttemptedSelectionReplacement = false;
        bool hasDelivered = false;
    };

    // Meant for two snapshots already known to differ; it has no answer for a match.
    static SmartInsertionReason revalidationReason(const SmartInsertionTargetSnapshot& captured,
                                                   const SmartInsertionTargetSnapshot& current);

    std::shared_ptr<SmartInsertionTargetCapturing> targetCaptor_;
    std::shared_ptr<SmartInsertionAtSpiSelectionReplacing> selectionReplacer_;
    QHash<QUuid, JobState> jobs_;
};

} // namespace rezuror
