// Delivery of an accepted text: smart insertion into the focused element when the plan
// allows it, else the clipboard and a synthesised Ctrl+V; the paste result, the delivery
// receipt and the stage signals of the delivery.
#include "dictation/DictationTranscriptDeliveryRuntime.h"

#include "dictation/DictationMenuController.h"

#include "delivery/AccessibilityDependentSettingsModel.h"
#include "delivery/AtSpiFieldInsertion.h"
#include "delivery/AtSpiFieldInsertionWorker.h"
#include "delivery/AtSpiFieldInsertionNotice.h"
#include "delivery/AccessibilityPermissionControlling.h"
#include "delivery/ForegroundAppContextProviding.h"
#include "delivery/SmartInsertionCoordinator.h"
#include "delivery/TranscriptionNotificationPresenting.h"
#include "delivery/TranscriptionOutputHandling.h"
#include "gateway/DictationRealtimeSettingsStoring.h"
#include "storage/ObservabilitySignalLogging.h"
#include "dictation/RecordingWindowPresenting.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace rezuror {

namespace {

// Names the strategy for a receipt from the kind of plan. The return after the switch covers a
// value outside the enumerators and falls back to the strategy that claims least, the clipboard.
TranscriptionDeliveryStrategy strategyOf(const SmartInsertionPlan& plan)
{
    switch (plan.kind) {
    case SmartInsertionPlan::Kind::replaceSelection:
        return TranscriptionDeliveryStrategy::selectionReplacement;
    case SmartInsertionPlan::Kind::commandV:
        return TranscriptionDeliveryStrategy::commandV;
    case SmartInsertionPlan::Kind::clipboardOnly:
        return TranscriptionDeliveryStrategy::clipboardOnly;
    }
    return TranscriptionDeliveryStrategy::clipboardOnly;
}

// The text a plan puts on the clipboard: its own (boundary spaces included) when it inserts.
QString clipboardTextOf(const SmartInsertionPlan& plan, const QString& transcript)
{
    // For a transcript "hello" and an inserting plan whose text is " hello", the clipboard gets "
    // hello"; a clipboardOnly plan gets "hello". restoreTranscript in executeSmartDelivery
    // compares against this result to learn whether the clipboard must be rewritten.
    return plan.kind == SmartInsertionPlan::Kind::clipboardOnly ? transcript : plan.text;
}

// Stamps the receipt with the current UTC time, so it is to be built when the outcome is known and
// not ahead of it.
TranscriptionDeliveryReceipt receipt(TranscriptionDeliveryStrategy strategy,
                                     TranscriptionDeliveryStatus status,
                                     SmartInsertionReason reason, bool targetMatched)
{
    return {strategy, status, reason, targetMatched, QDateTime::currentDateTimeUtc()};
}

// For a text that was deliberately left on the clipboard: the status is clipboardOnly, not failed,
// which insertionStageStatus reports as skipped. The target counts as not matched, whatever the
// revalidation said.
TranscriptionDeliveryReceipt clipboardOnlyReceipt(SmartInsertionReason reason)
{
    return receipt(TranscriptionDeliveryStrategy::clipboardOnly,
                   TranscriptionDeliveryStatus::clipboardOnly, reason, false);
}

// Why an action was not carried out after a revalidation that did not let it go on.
// `whenMatched` is the reason for a revalidation that matched but was refused otherwise.
SmartInsertionReason reasonOfRefusal(const SmartInsertionActionRevalidation& answer,
                                     SmartInsertionReason whenMatched)
{
    // A timeout has its own fixed reason, a mismatch brings the one the coordinator found. A
    // matched answer explains nothing by itself, so the caller supplies the reason, for instance
    // that of a new plan which now says clipboardOnly.
    switch (answer.kind) {
    case SmartInsertionActionRevalidation::Kind::matched:
        return whenMatched;
    case SmartInsertionActionRevalidation::Kind::timedOut:
        return SmartInsertionReason::actionTimedOut;
    case SmartInsertionActionRevalidation::Kind::mismatch:
        return answer.reason;
    }
    return whenMatched;
}

// Without a captured snapshot there is nothing to match, so the answer is false and the receipt
// records an unmatched target.
bool capturedTargetMatches(const std::optional<SmartInsertionTargetSnapshot>& captured,
                           const SmartInsertionTargetSnapshot& current)
{
    return captured && captured->revalidationMatches(current);
}

} // namespace

// Decides whether smart insertion may act for this utterance right now. It reads the active
// utterance, the frontmost window and the stored settings anew on each call, so
// executeSmartDelivery can ask again between steps and catch a change. One failed condition is
// enough for false.
bool DictationTranscriptDeliveryRuntime::isSmartDeliveryEligible(
    const ActiveDictationUtterance& utterance, const QUuid& utteranceID) const
{
    // Both the active utterance and the one passed in must carry the id; a newer dictation that
    // took over makes the old one ineligible.
    if (!controller_.activeDictationUtterance_ ||
        controller_.activeDictationUtterance_->id != utteranceID || utterance.id != utteranceID)
        return false;
    if (!utterance.shadowSnapshot.isAuthoritativeGateway || !utterance.smartInsertionOptedIn)
        return false;
    if (!isAutoPasteEnabled() || !utterance.autoPasteTargetAppIdentifier)
        return false;
    const QString& target = *utterance.autoPasteTargetAppIdentifier;
    // The application must be identified and equal to the one of the press. A frontmost
    // application without an identifier fails the test.
    const ForegroundAppWindow frontmost = controller_.start_.currentForegroundAppWindow();
    if (!frontmost.appIdentifier || *frontmost.appIdentifier != target)
        return false;
    // The window is compared only when the press recorded one. If it did and the desktop now names
    // none, the empty value differs from the recorded one and the utterance is ineligible.
    if (utterance.autoPasteTargetWindowIdentifier &&
        frontmost.windowIdentifier != utterance.autoPasteTargetWindowIdentifier)
        return false;
    // Read afresh: lists changed since the start mean the user's choice at the press no
    // longer holds.
    const DictationRealtimeSettings settings =
        controller_.dependencies_.realtimeSettingsStore->loadDictationRealtimeSettings();
    // Compares the whole lists with those kept in the utterance, so even a change to an entry for
    // some other application ends eligibility for this utterance.
    if (settings.smartInsertionAllowedApplicationIdentifiers !=
            utterance.smartAllowedApplicationIdentifiers ||
        settings.smartInsertionAllowedProviderIdentifiers !=
            utterance.smartAllowedProviderIdentifiers)
        return false;
    if (!settings.isSmartInsertionOn())
        return false;
    // The empty identifier is ruled out before the lookup, so an empty entry in the list cannot
    // let an unnamed target through.
    if (target.isEmpty() ||
        !settings.smartInsertionAllowedApplicationIdentifiers.contains(target))
        return false;
    return settings.smartInsertionAllowedProviderIdentifiers.contains(
        QStringLiteral("dictation-v2"));
}

// Notes that the utterance ended with a terminal answer, with or without a recommendation.
// deliverTranscript takes the entry out again, and its mere presence is what opens the smart route
// there. Utterances that are no longer active or did not opt in leave no entry.
void DictationMenuController::recordSmartInsertionTerminalDisposition(
    const QUuid& utteranceID, std::optional<SmartInsertionRecommendation> recommendation)
{
    if (!activeDictationUtterance_ || activeDictationUtterance_->id != utteranceID ||
        !activeDictationUtterance_->smartInsertionOptedIn)
        return;
    // A second answer for the same utterance replaces the first, so the delivery sees the latest
    // recommendation.
    delivery_.smartInsertionTerminalDispositions_.insert_or_assign(
        utteranceID, SmartInsertionTerminalDisposition::authoritative(recommendation));
}

// Uses the effective settings of the model, not the stored ones, so this answer is the one that
// counts for both the smart and the plain route.
bool DictationTranscriptDeliveryRuntime::isAutoPasteEnabled() const
{
    return controller_.dependencies_.accessibilityDependentSettingsModel->effectiveSettings()
        .isAutoPasteEnabled;
}

// Collects the conditions that the description and the code of the last delivery both depend on.
// Building them in one place keeps the two answers consistent for the same receipt and paste
// result.
DeliveryWayContext DictationMenuController::deliveryWayContext() const
{
    DeliveryWayContext context;
    context.isAutoPasteEnabled = accessibilityDependentSettings().isAutoPasteEnabled;
    context.isClipboardServedWithoutFocus = isClipboardServedWithoutFocus();
    return context;
}

QString DictationMenuController::lastDeliveryWayDescription() const
{
    return deliveryWayDescription(latestTranscriptionDeliveryReceipt_, lastPasteResult_,
                                  deliveryWayContext());
}

QString DictationMenuController::lastDeliveryWayCode() const
{
    return deliveryWayCode(latestTranscriptionDeliveryReceipt_, lastPasteResult_,
                           deliveryWayContext());
}

void DictationMenuController::setLastPasteResult(const PasteResult& result)
{
    lastPasteResult_ = result;
    emit deliveryChanged();
}

// Empty clears the receipt; insertionStageStatus and insertionStageReason then judge by the paste
// result instead. The signal is the same one that setLastPasteResult emits, so a delivery that
// sets both notifies the views twice.
void DictationMenuController::setLatestTranscriptionDeliveryReceipt(
    const std::optional<TranscriptionDeliveryReceipt>& receipt)
{
    latestTranscriptionDeliveryReceipt_ = receipt;
    emit deliveryChanged();
}

// Records a stage against the active utterance's id, start time and telemetry source. With no
// active utterance there is nothing to attach it to, and the call does nothing.
void DictationMenuController::recordActiveUtteranceStage(DictationStage stage,
                                                         std::optional<DictationStageStatus> status,
                                                         std::optional<DictationStageReason> reason)
{
    if (!activeDictationUtterance_)
        return;
    const ActiveDictationUtterance& utterance = *activeDictationUtterance_;
    dependencies_.observabilitySignalLogger->recordDictationStage(
        utterance.id, stage, utterance.monotonicStart, utterance.telemetrySource,
        utterance.telemetryFallback, std::nullopt, std::nullopt, status, reason);
    // Publishing comes after recording so that the views' events include the stage just logged.
    publishObservabilitySignalEvents();
}

DictationTranscriptDeliveryRuntime::DictationTranscriptDeliveryRuntime(
    DictationMenuController& controller)
    : controller_(controller), grantAnswers_(std::make_unique<QObject>())
{
}

DictationTranscriptDeliveryRuntime::~DictationTranscriptDeliveryRuntime() = default;

// Returns false only when the clipboard refused the text. True covers the other endings: pasted,
// left on the clipboard, or still open because a field, the focus or a grant is being waited for.
// Callers that need the end of the delivery use whenDelivered. smartPlan is filled in only when
// the coordinator hands the job over.
bool DictationTranscriptDeliveryRuntime::deliverTranscript(
    const QString& transcript, const std::optional<QString>& warningMessage,
    std::optional<SmartDeliveryPlan>& smartPlan, bool mayWaitForFocus)
{
    // 1. A smart-delivery plan, only for an utterance the realtime service ended with a
    // recommendation, that is still eligible, and whose job the coordinator hands over.
    bool smartDeliveryExpected = false;
    if (controller_.activeDictationUtterance_) {
        const QUuid id = controller_.activeDictationUtterance_->id;
        const auto disposition = smartInsertionTerminalDispositions_.find(id);
        if (disposition != smartInsertionTerminalDispositions_.end()) {
            // Copied out before the erase below, which invalidates the iterator.
            const std::optional<SmartInsertionRecommendation> recommendation =
                disposition->second.recommendation;
            // The entry serves one delivery. It goes even when the utterance turns out ineligible,
            // so a second delivery for the same id takes the plain route.
            smartInsertionTerminalDispositions_.erase(disposition);
            const bool eligible =
                isSmartDeliveryEligible(*controller_.activeDictationUtterance_, id);
            // The job is claimed only after eligibility is confirmed; the short circuit leaves an
            // ineligible utterance's job untouched.
            if (eligible &&
                controller_.dependencies_.smartInsertionCoordinator->claimDelivery(id)) {
                SmartInsertionCoordinator::PlanAtDelivery planned =
                    controller_.dependencies_.smartInsertionCoordinator->makePlanAtDelivery(
                        transcript, recommendation, id);
                smartPlan = SmartDeliveryPlan{id, recommendation, std::move(planned.plan),
                                              std::move(planned.capturedTarget),
                                              std::move(planned.currentTarget)};
            } else if (eligible) {
                // The smart route was due but the coordinator had no job to give. Step 7 then
                // leaves the text on the clipboard and does not fall through to a paste.
                smartDeliveryExpected = true;
            }
        }
    }

    // 2. The clipboard first, whatever follows.
    const QString copiedText =
        smartPlan ? clipboardTextOf(smartPlan->plan, transcript) : transcript;
    // The text must be on the clipboard before any route runs: the synthesised Ctrl+V pastes from
    // it, and it is where the text stays when an insertion fails.
    const bool copied =
        controller_.dependencies_.transcriptionOutputHandler->copyToClipboard(copiedText);

    // 3.
    if (copied) {
        // The history gets the plain transcript, not the plan's text with its boundary spaces.
        // This has to precede the field insertion, because textWhereabouts tells the user whether
        // the history holds the text.
        controller_.appendClipboardHistoryEntryIfNeeded(transcript);
        controller_.recordActiveUtteranceStage(DictationStage::clipboardWritten,
                                               DictationStageStatus::success, std::nullopt);
    }
    // 4.
    if (warningMessage)
        controller_.dependencies_.transcriptionFailureNotificationPresenter
            ->presentTranscriptionFailureNotification(*warningMessage);

    // 5.
    const std::optional<QString> target = controller_.pendingAutoPasteTargetAppIdentifier_;
    // The focus is read once, after the copy and the warning, and the same snapshot goes to
    // whichever route follows, so the decision and the published result speak of the same window.
    const ForegroundAppWindow focusedNow = controller_.start_.currentForegroundAppWindow();
    const std::optional<QString>& current = focusedNow.appIdentifier;

    // 6. Nothing reached the clipboard; the caller reports it.
    if (!copied) {
        // The paste result is published in any case, a receipt only when smart delivery had a plan
        // or was expected.
        controller_.setLastPasteResult(PasteResult{
            PasteResultStatus::failed(PasteFailureReason::clipboardCopyFailed), target, current});
        if (smartPlan)
            controller_.setLatestTranscriptionDeliveryReceipt(receipt(
                strategyOf(smartPlan->plan), TranscriptionDeliveryStatus::failed,
                SmartInsertionReason::clipboardCopyFailed,
                capturedTargetMatches(smartPlan->capturedTarget, smartPlan->currentTarget)));
        else if (smartDeliveryExpected)
            controller_.setLatestTranscriptionDeliveryReceipt(receipt(
                TranscriptionDeliveryStrategy::clipboardOnly, TranscriptionDeliveryStatus::failed,
                SmartInsertionReason::clipboardCopyFailed, false));
        return false;
    }

    // 7.
    if (smartDeliveryExpected && !smartPlan) {
        controller_.setLatestTranscriptionDeliveryReceipt(
            clipboardOnlyReceipt(SmartInsertionReason::missingCapturedTarget));
        controller_.setLastPasteResult(
            PasteResult{PasteResultStatus::copiedOnly(), target, current});
        controller_.dependencies_.transcriptionReadyNotificationPresenter
            ->presentTranscriptionReadyNotification();
        return true;
    }
    // 8.
    if (smartPlan && controller_.activeDictationUtterance_) {
        // The active utterance is tested again because the calls since the plan was made could
        // have ended it; without one the text goes on to the field insertion or the plain paste.
        executeSmartDelivery(transcript, *smartPlan, target, focusedNow);
        return true;
    }
    // 9.
    if (controller_.dependencies_.fieldInsertion && controller_.dependencies_.fieldInsertionWorker) {
        // An empty result means that the delivery is still open. The paste result is then set
        // later, by endOpenDelivery or checkFocusReturn, so none is published here.
        if (const auto result =
                insertIntoCapturedField(transcript, target, focusedNow, mayWaitForFocus))
            controller_.setLastPasteResult(*result);
        return true;
    }
    controller_.setLastPasteResult(performLegacyAutoPaste(target, focusedNow));
    return true;
}

// Carries out a claimed plan. Before each action that sends text it checks target, eligibility and
// plan again, since the user can move on between steps. The text is already on the clipboard when
// this starts, and each refusal ends with it there, a receipt with the reason, and a notification
// that it is ready.
void DictationTranscriptDeliveryRuntime::executeSmartDelivery(const QString& transcript,
                                                              const SmartDeliveryPlan& smartPlan,
                                                              const std::optional<QString>& target,
                                                              const ForegroundAppWindow& focusedNow)
{
    const std::optional<QString>& current = focusedNow.appIdentifier;
    SmartInsertionCoordinator& coordinator = *controller_.dependencies_.smartInsertionCoordinator;
    const QUuid id = smartPlan.jobID;
    // Compares the snapshot of the press with the one taken when the plan was made. It goes into
    // the receipts and does not steer the delivery; the revalidations below do that.
    const bool match = capturedTargetMatches(smartPlan.capturedTarget, smartPlan.currentTarget);
    auto stillEligible = [&] {
        return controller_.activeDictationUtterance_ &&
               isSmartDeliveryEligible(*controller_.activeDictationUtterance_, id);
    };
    auto notifyReady = [&] {
        controller_.dependencies_.transcriptionReadyNotificationPresenter
            ->presentTranscriptionReadyNotification();
    };
    auto copiedOnly = [&] {
        controller_.setLastPasteResult(
            PasteResult{PasteResultStatus::copiedOnly(), target, current});
    };
    auto autoPasted = [&] {
        controller_.setLastPasteResult(
            PasteResult{PasteResultStatus::autoPasted(), target, current});
    };
    // Puts the transcript itself back on the clipboard when the plan's text is there; false
    // when the clipboard refused it, after reporting that.
    auto restoreTranscript = [&] {
        // If the plan's text equals the transcript the clipboard is already right and is not
        // written again. With " hello" planned for "hello" it is rewritten, as the space was meant
        // only for the planned place in the field.
        if (clipboardTextOf(smartPlan.plan, transcript) == transcript ||
            controller_.dependencies_.transcriptionOutputHandler->copyToClipboard(transcript))
            return true;
        controller_.setLatestTranscriptionDeliveryReceipt(receipt(
            TranscriptionDeliveryStrategy::clipboardOnly, TranscriptionDeliveryStatus::failed,
            SmartInsertionReason::clipboardCopyFailed, false));
        controller_.setLastPasteResult(PasteResult{
            PasteResultStatus::failed(PasteFailureReason::clipboardCopyFailed), target, current});
        notifyReady();
        return false;
    };

    // 1. The utterance stopped qualifying since the plan was made: the plain route.
    if (!stillEligible()) {
        // The plain route pastes whatever the clipboard holds, so the transcript has to be back
        // there first. If that fails the helper has already published the failure, and nothing is
        // pasted.
        if (!restoreTranscript())
            return;
        // No smart delivery took place, so its receipt is cleared and the stage status follows the
        // paste result of the plain route.
        controller_.setLatestTranscriptionDeliveryReceipt(std::nullopt);
        controller_.setLastPasteResult(performLegacyAutoPaste(target, focusedNow));
        return;
    }

    // 2. and 3. The target must still be the one planned for, and the plan the same.
    const SmartInsertionActionRevalidation answer = coordinator.revalidateAction(id);
    // Planned a second time with the same transcript and recommendation. A difference shows that
    // the field's content or selection no longer leads to the kept plan, even if the target itself
    // still matches.
    const SmartInsertionPlan replanned =
        coordinator.makePlanAtDelivery(transcript, smartPlan.recommendation, id).plan;
    const bool goOn = answer.kind == SmartInsertionActionRevalidation::Kind::matched &&
                      stillEligible() && replanned == smartPlan.plan;
    if (!goOn) {
        if (!restoreTranscript())
            return;
        // Used only if the revalidation matched. If the new plan is clipboardOnly its own reason
        // is reported; if it is another inserting plan that merely differs, or eligibility was
        // lost, the reason is none.
        const SmartInsertionReason whenMatched =
            replanned.kind == SmartInsertionPlan::Kind::clipboardOnly ? replanned.reason
                                                                      : SmartInsertionReason::none;
        controller_.setLatestTranscriptionDeliveryReceipt(
            clipboardOnlyReceipt(reasonOfRefusal(answer, whenMatched)));
        copiedOnly();
        notifyReady();
        return;
    }

    // 4. By the kept plan.
    // A synthesised Ctrl+V after one more revalidation; `reasonWhenPasted` goes into the
    // receipt of a paste that happened.
    auto pasteAfterRevalidation = [&](SmartInsertionReason reasonWhenPasted,
                                      bool restoresTranscriptWhenRefused) {
        // The last look before the keys are sent. Ctrl+V goes to whatever has the focus, so the
        // earlier answer is not relied on after the time spent replanning or trying a replacement.
        const SmartInsertionActionRevalidation again = coordinator.revalidateAction(id);
        if (again.kind == SmartInsertionActionRevalidation::Kind::matched && stillEligible()) {
            if (controller_.dependencies_.transcriptionOutputHandler->attemptAutoPaste()) {
                controller_.setLatestTranscriptionDeliveryReceipt(
                    receipt(TranscriptionDeliveryStrategy::commandV,
                            TranscriptionDeliveryStatus::completed, reasonWhenPasted, match));
                autoPasted();
            } else {
                // The keys could not be sent. The receipt says that commandV failed, while the
                // paste result says copiedOnly, because the text is still on the clipboard for a
                // manual paste.
                controller_.setLatestTranscriptionDeliveryReceipt(receipt(
                    TranscriptionDeliveryStrategy::commandV, TranscriptionDeliveryStatus::failed,
                    SmartInsertionReason::commandVFailed, match));
                copiedOnly();
                notifyReady();
            }
            return;
        }
        // The commandV plan passes true and gets the transcript back on the clipboard. After a
        // failed selection replacement the argument is false and the plan's text stays there.
        if (restoresTranscriptWhenRefused && !restoreTranscript())
            return;
        controller_.setLatestTranscriptionDeliveryReceipt(
            clipboardOnlyReceipt(reasonOfRefusal(again, SmartInsertionReason::clipboardOnly)));
        copiedOnly();
        notifyReady();
    };

    switch (smartPlan.plan.kind) {
    case SmartInsertionPlan::Kind::replaceSelection: {
        // Tries to replace the selection in the target as it was when the plan was made. Only a
        // write failure goes on to Ctrl+V; the other unsuccessful outcomes stop at the clipboard.
        const SmartInsertionCoordinator::ReplacementAttempt attempt =
            coordinator.attemptSelectionReplacementOutcome(
                id, smartPlan.plan, smartPlan.currentTarget, QDateTime::currentDateTimeUtc());
        switch (attempt.outcome.kind) {
        case SmartInsertionSelectionReplacementOutcome::Kind::completed:
            // The coordinator's own receipt is published here; the other branches build theirs.
            controller_.setLatestTranscriptionDeliveryReceipt(attempt.receipt);
            autoPasted();
            return;
        // No Ctrl+V follows a timeout: the text stays on the clipboard and the user is told that
        // it is ready.
        case SmartInsertionSelectionReplacementOutcome::Kind::timeout:
            controller_.setLatestTranscriptionDeliveryReceipt(
                clipboardOnlyReceipt(SmartInsertionReason::actionTimedOut));
            copiedOnly();
            notifyReady();
            return;
        case SmartInsertionSelectionReplacementOutcome::Kind::writeFailure:
            // The clipboard holds the plan's text, so the Ctrl+V fallback pastes it.
            pasteAfterRevalidation(SmartInsertionReason::selectionReplacementFailed, false);
            return;
        // It is not known whether the text arrived. A Ctrl+V now could insert it a second time, so
        // the receipt records a failure and the user decides.
        case SmartInsertionSelectionReplacementOutcome::Kind::indeterminate:
            controller_.setLatestTranscriptionDeliveryReceipt(receipt(
                TranscriptionDeliveryStrategy::clipboardOnly, TranscriptionDeliveryStatus::failed,
                SmartInsertionReason::selectionReplacementIndeterminate, false));
            copiedOnly();
            notifyReady();
            return;
        case SmartInsertionSelectionReplacementOutcome::Kind::targetMismatch:
            controller_.setLatestTranscriptionDeliveryReceipt(
                clipboardOnlyReceipt(attempt.outcome.reason));
            copiedOnly();
            notifyReady();
            return;
        }
        return;
    }
    // The reason none marks a paste that was planned as such, in contrast to one that stands in
    // for a failed replacement.
    case SmartInsertionPlan::Kind::commandV:
        pasteAfterRevalidation(SmartInsertionReason::none, true);
        return;
    case SmartInsertionPlan::Kind::clipboardOnly:
        // The clipboard already holds the plain transcript, since a clipboardOnly plan never puts
        // its own text there. The plan's reason and the true match result go into the receipt.
        controller_.setLatestTranscriptionDeliveryReceipt(
            receipt(TranscriptionDeliveryStrategy::clipboardOnly,
                    TranscriptionDeliveryStatus::clipboardOnly, smartPlan.plan.reason, match));
        copiedOnly();
        notifyReady();
        return;
    }
}

// The plain route: sends Ctrl+V if the focus is still where the press was, and returns the result
// for the caller to publish. It sets no receipt. The clipboard must already hold the text to
// paste.
PasteResult
DictationTranscriptDeliveryRuntime::performLegacyAutoPaste(const std::optional<QString>& target,
                                                           const ForegroundAppWindow& focusedNow)
{
    const std::optional<QString>& current = focusedNow.appIdentifier;
    // With auto-paste off the clipboard is the expected end, so no notification is shown. The
    // later returns without a paste do notify, since the user was expecting one.
    if (!isAutoPasteEnabled())
        return PasteResult{PasteResultStatus::copiedOnly(), target, current};
    auto notifyReady = [&] {
        controller_.dependencies_.transcriptionReadyNotificationPresenter
            ->presentTranscriptionReadyNotification();
    };
    if (!target) {
        notifyReady();
        return PasteResult{PasteResultStatus::copiedOnly(), target, current};
    }
    // The paste goes only where the press was made: the same application and, when the
    // desktop named it at the press, the same window (two terminals are one application). A
    // frontmost application that cannot be identified counts as a change, since pasting blind
    // could drop the text into whatever took the focus.
    const std::optional<quint64>& targetWindow =
        controller_.pendingAutoPasteTargetWindowIdentifier_;
    // If the press recorded window 7 and window 9 of the same application is in front, the focus
    // has changed. If the press recorded no window, the same application is enough. A recorded
    // window with none named now counts as changed.
    const bool focusChanged = !current || *current != *target ||
                              (targetWindow && focusedNow.windowIdentifier != targetWindow);
    if (focusChanged) {
        notifyReady();
        return PasteResult{PasteResultStatus::skipped(PasteSkipReason::focusChanged), target,
                           current};
    }
    if (controller_.dependencies_.transcriptionOutputHandler->attemptAutoPaste())
        return PasteResult{PasteResultStatus::autoPasted(), target, current};
    notifyReady();
    // The keys were not sent. The permission status tells the two causes apart: without trust the
    // user has something to grant, with trust the paste itself was unavailable.
    const PasteFailureReason reason =
        controller_.dependencies_.accessibilityPermissionController->currentStatus() ==
                AccessibilityPermissionStatus::trusted
            ? PasteFailureReason::autoPasteUnavailable
            : PasteFailureReason::accessibilityNotTrusted;
    return PasteResult{PasteResultStatus::failed(reason), target, current};
}

// Turns an insertion outcome into the user's notice and passes it on. An empty outcome stands for
// a press without a captured field, where no insertion was tried.
PasteResult DictationTranscriptDeliveryRuntime::leaveOnClipboard(
    std::optional<AtSpiFieldInsertion::Outcome> outcome, SmartInsertionReason reason,
    TranscriptionDeliveryStatus status, const std::optional<QString>& target,
    const std::optional<QString>& current, TextWhereabouts whereabouts)
{
    return leaveOnClipboard(fieldInsertionNotice(outcome, whereabouts), reason, status, target,
                            current);
}

TextWhereabouts DictationTranscriptDeliveryRuntime::textWhereabouts() const
{
    // The history holds the text only when the user keeps one: the entry of this delivery
    // was made before it began, or not at all.
    return {controller_.dependencies_.clipboardServedWithoutFocus,
            controller_.deliveredClipboardHistoryEntryID_.has_value()};
}

// The common end for a text kept from its field: it sets the receipt, shows the notice and returns
// copiedOnly. The paste result is left to the caller to publish, and callers that report a moved
// focus discard the returned one and build a skipped result.
PasteResult DictationTranscriptDeliveryRuntime::leaveOnClipboard(
    const QString& notice, SmartInsertionReason reason, TranscriptionDeliveryStatus status,
    const std::optional<QString>& target, const std::optional<QString>& current)
{
    controller_.setLatestTranscriptionDeliveryReceipt(
        receipt(TranscriptionDeliveryStrategy::clipboardOnly, status, reason, false));
    controller_.dependencies_.transcriptionFailureNotificationPresenter
        ->presentTranscriptionFailureNotification(notice);
    return PasteResult{PasteResultStatus::copiedOnly(), target, current};
}

// Inserts into the field captured at the press. A value means that the delivery is decided; empty
// means that it is open and ends later on the event loop. With mayWaitForFocus false a value is
// returned in each case, because none of the waits is entered.
std::optional<PasteResult> DictationTranscriptDeliveryRuntime::insertIntoCapturedField(
    const QString& transcript, const std::optional<QString>& target,
    const ForegroundAppWindow& focusedNow, bool mayWaitForFocus)
{
    const std::optional<QString>& current = focusedNow.appIdentifier;
    if (!isAutoPasteEnabled())
        return PasteResult{PasteResultStatus::copiedOnly(), target, current};
    const std::shared_ptr<AtSpiFieldCapture> capture =
        controller_.activeDictationUtterance_ ? controller_.activeDictationUtterance_->fieldCapture
                                              : nullptr;
    using Outcome = AtSpiFieldInsertion::Outcome;
    // Whatever keeps the text from the field, the user is told why and where the text is.
    const TextWhereabouts whereabouts = textWhereabouts();
    // No active utterance, or one without a capture: there is no field to insert into, so the text
    // stays on the clipboard and the user is told.
    if (!capture)
        return leaveOnClipboard(std::nullopt, SmartInsertionReason::missingCapturedTarget,
                                TranscriptionDeliveryStatus::clipboardOnly, target, current,
                                whereabouts);
    // A focus that moved to another application's window since the press means the user is
    // elsewhere now: the text waits instead of landing behind their back. With none of
    // theirs active (the compositor may give our own recording panel the focus) the
    // insertion goes to the captured object only, unless the user went elsewhere meanwhile
    // (the insertion itself checks that).
    const std::optional<quint64>& targetWindow =
        controller_.pendingAutoPasteTargetWindowIdentifier_;
    // Unlike performLegacyAutoPaste, an unidentified frontmost application does not count as a
    // change here, because this insertion addresses a captured object and not whatever has the
    // focus. With window 3 recorded at the press, window 4 of the same application does count.
    const bool anotherWindowActive =
        current && (!target || *current != *target ||
                    (targetWindow && focusedNow.windowIdentifier != targetWindow));
    // The helper is called for its receipt and notice only; the result reported is skipped, not
    // copiedOnly.
    if (anotherWindowActive) {
        (void)leaveOnClipboard(Outcome::focusMoved, SmartInsertionReason::targetMismatch,
                               TranscriptionDeliveryStatus::clipboardOnly, target, current,
                               whereabouts);
        return PasteResult{PasteResultStatus::skipped(PasteSkipReason::focusChanged), target,
                           current};
    }
    // Each delivery gets a fresh number. The callbacks carry it, so an answer that belongs to an
    // earlier delivery is recognised and dropped.
    FieldDelivery delivery{++fieldDeliveriesBegun_, transcript, capture, target, current,
                           mayWaitForFocus};
    delivery.whereabouts = whereabouts;
    if (!mayWaitForFocus) {
        // Handed over to a newer capture, whose state is lent for this call only: decided
        // now, on what the press's capture has said by now.
        if (!capture->isSettled() || !capture->target())
            return uncapturedField(delivery);
        // Inserted by a direct call and not through the worker, so the outcome is known before
        // this returns.
        return publishInsertionOutcome(
            controller_.dependencies_.fieldInsertion->insert(transcript, *capture->target()),
            delivery);
    }
    // The capture and the insertion are answered on the event loop; the delivery ends then.
    fieldDelivery_ = std::move(delivery);
    // The delivery is stored before the callback is registered, so the callback finds it even if
    // the capture has already settled. The callback holds the id, not the delivery, which may be
    // gone by then.
    capture->whenSettled([this, id = fieldDelivery_->id] { insertIntoSettledCapture(id); });
    return std::nullopt;
}

// Two cases without a field: a capture that is unsettled or timed out is reported as no answer,
// and one that settled without a target as a missing one. The order matters, as an unsettled
// capture may have no target yet either.
PasteResult DictationTranscriptDeliveryRuntime::uncapturedField(const FieldDelivery& delivery)
{
    const bool timedOut = !delivery.capture->isSettled() || delivery.capture->timedOut();
    return leaveOnClipboard(
        timedOut ? std::optional(AtSpiFieldInsertion::Outcome::noAnswer) : std::nullopt,
        timedOut ? SmartInsertionReason::captureTimedOut
                 : SmartInsertionReason::missingCapturedTarget,
        TranscriptionDeliveryStatus::clipboardOnly, delivery.target, delivery.current,
        delivery.whereabouts);
}

// Second step of an open delivery: the capture has answered, and its target is handed to the
// worker. finishFieldInsertion takes over from there.
void DictationTranscriptDeliveryRuntime::insertIntoSettledCapture(quint64 id)
{
    if (!fieldDelivery_ || fieldDelivery_->id != id)
        return;
    const std::optional<AtSpiFieldTarget>& field = fieldDelivery_->capture->target();
    if (!field) {
        // Taken out and cleared before the end is announced, so whatever runs in endOpenDelivery
        // sees no open delivery and may begin another.
        const FieldDelivery delivery = std::move(*fieldDelivery_);
        fieldDelivery_.reset();
        endOpenDelivery(uncapturedField(delivery));
        return;
    }
    // Marks that the request has gone out. settleFieldDeliveryNow reads it to tell an insertion
    // that may still land from a capture that never got that far.
    fieldDelivery_->inserting = true;
    std::fprintf(stderr, "[rezuror] insertion: asked of the field of the press\n");
    controller_.dependencies_.fieldInsertionWorker->insert(
        fieldDelivery_->transcript, *field, &controller_,
        [this, id](AtSpiFieldInsertion::Outcome outcome) { finishFieldInsertion(id, outcome); });
}

void DictationTranscriptDeliveryRuntime::finishFieldInsertion(quint64 id,
                                                              AtSpiFieldInsertion::Outcome outcome)
{
    // An answer to a delivery decided meanwhile (a new press, a quit) is dropped.
    if (!fieldDelivery_ || fieldDelivery_->id != id)
        return;
    const FieldDelivery delivery = std::move(*fieldDelivery_);
    fieldDelivery_.reset();
    // An empty result means that a field without accessible text now waits for focus or a grant.
    // The continuation in whenDelivered_ is kept, and checkFocusReturn runs it at the end of that
    // wait.
    if (const auto result = publishInsertionOutcome(outcome, delivery))
        endOpenDelivery(*result);
}

// Closes an open delivery without further waiting, for callers that cannot leave it open. Clearing
// fieldDelivery_ makes a late answer of the worker fall through the id check. The outcome noAnswer
// yields a result in each case, so dereferencing it below is valid.
void DictationTranscriptDeliveryRuntime::settleFieldDeliveryNow()
{
    if (!fieldDelivery_)
        return;
    const FieldDelivery delivery = std::move(*fieldDelivery_);
    fieldDelivery_.reset();
    // Nothing more is waited for: a capture still open is as good as unanswered, and an
    // insertion still out may yet land, which the notice of no answer does not deny.
    endOpenDelivery(delivery.inserting
                        ? *publishInsertionOutcome(AtSpiFieldInsertion::Outcome::noAnswer, delivery)
                        : uncapturedField(delivery));
}

// Runs a nested event loop so that the capture and the worker can answer while the caller waits.
// It returns when the delivery closes or the deadline passes, and does not settle what is still
// open: that takes settleFieldDeliveryNow. A wait for focus or a grant is not covered.
void DictationTranscriptDeliveryRuntime::waitForFieldDelivery(QDeadlineTimer deadline)
{
    if (!fieldDelivery_ || deadline.hasExpired())
        return;
    QEventLoop loop;
    QTimer check;
    // Both conditions are polled every 20 ms, so the loop ends up to about one tick after either
    // becomes true.
    check.setInterval(20);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!fieldDelivery_ || deadline.hasExpired())
            loop.quit();
    });
    check.start();
    loop.exec();
}

// The result is published before the continuation runs, so the continuation can read it. The
// exchange empties the slot first, which lets the continuation register a new one without losing
// it.
void DictationTranscriptDeliveryRuntime::endOpenDelivery(const PasteResult& result)
{
    controller_.setLastPasteResult(result);
    if (auto then = std::exchange(whenDelivered_, nullptr))
        then();
}

// Translates the outcome of an insertion into receipt, notice and paste result. Only notEditable
// can return empty, when the paste has to wait and beginWaiting has taken the delivery over.
std::optional<PasteResult>
DictationTranscriptDeliveryRuntime::publishInsertionOutcome(AtSpiFieldInsertion::Outcome outcome,
                                                            const FieldDelivery& delivery)
{
    const std::optional<QString>& target = delivery.target;
    const std::optional<QString>& current = delivery.current;
    // Whatever keeps the text from the field, the user is told why and where the text is.
    auto leftOut = [&](std::optional<AtSpiFieldInsertion::Outcome> outcome,
                       SmartInsertionReason reason, TranscriptionDeliveryStatus status) {
        return leaveOnClipboard(outcome, reason, status, target, current, delivery.whereabouts);
    };
    using Outcome = AtSpiFieldInsertion::Outcome;
    switch (outcome) {
    case Outcome::inserted:
        // The one outcome with the strategy accessibleInsertion: the text went in without a paste,
        // and no notice is shown.
        controller_.setLatestTranscriptionDeliveryReceipt(
            receipt(TranscriptionDeliveryStrategy::accessibleInsertion,
                    TranscriptionDeliveryStatus::completed, SmartInsertionReason::none, true));
        return PasteResult{PasteResultStatus::autoPasted(), target, current};
    case Outcome::focusMoved:
        (void)leftOut(outcome, SmartInsertionReason::targetMismatch,
                      TranscriptionDeliveryStatus::clipboardOnly);
        return PasteResult{PasteResultStatus::skipped(PasteSkipReason::focusChanged), target,
                           current};
    // The field no longer exists. This is a mismatch like a moved focus, but it is reported as
    // copiedOnly and not as skipped.
    case Outcome::targetGone:
        return leftOut(outcome, SmartInsertionReason::targetMismatch,
                       TranscriptionDeliveryStatus::clipboardOnly);
    case Outcome::noAnswer:
        return leftOut(outcome, SmartInsertionReason::actionTimedOut,
                       TranscriptionDeliveryStatus::clipboardOnly);
    case Outcome::notEditable: {
        // A field that shows the bus no text (a terminal, a toolkit's own widget) can still
        // take a paste, where the desktop lets the text wait on the clipboard and the keys
        // be sent.
        const AtSpiFieldTarget& field = *delivery.capture->target();
        // The captured target is present here, because an insertion outcome exists only for a
        // delivery that had one. The two awaiting answers start a wait, the others are final and
        // published at once.
        const FocusedPaste paste = pasteIntoFocusedField(field, delivery.mayWaitForFocus);
        if (paste != FocusedPaste::awaitingFocus && paste != FocusedPaste::awaitingGrant)
            return publishFocusedPaste(paste, target, current, delivery.whereabouts);
        beginWaiting(field, target, current, delivery.whereabouts,
                     paste == FocusedPaste::awaitingGrant);
        return std::nullopt;
    }
    case Outcome::passwordField:
        return leftOut(outcome, SmartInsertionReason::secureTarget,
                       TranscriptionDeliveryStatus::clipboardOnly);
    // The field was asked and declined, so the receipt says failed, where the cases above say
    // clipboardOnly.
    case Outcome::refused:
        return leftOut(outcome, SmartInsertionReason::selectionReplacementFailed,
                       TranscriptionDeliveryStatus::failed);
    case Outcome::unverified:
        break;
    }
    // Reached for unverified: the text may or may not be in the field. No paste is tried on top,
    // and the receipt records an indeterminate failure.
    return leftOut(outcome, SmartInsertionReason::selectionReplacementIndeterminate,
                   TranscriptionDeliveryStatus::failed);
}

// Publishes the end of a Ctrl+V into a field that cannot be written directly. The awaiting values
// are not results; callers deal with them first, and here they share the ending of notPasted.
PasteResult DictationTranscriptDeliveryRuntime::publishFocusedPaste(
    FocusedPaste paste, const std::optional<QString>& target,
    const std::optional<QString>& current, TextWhereabouts whereabouts)
{
    using Outcome = AtSpiFieldInsertion::Outcome;
    switch (paste) {
    case FocusedPaste::pasted:
        controller_.setLatestTranscriptionDeliveryReceipt(
            receipt(TranscriptionDeliveryStrategy::commandV, TranscriptionDeliveryStatus::completed,
                    SmartInsertionReason::none, true));
        return PasteResult{PasteResultStatus::autoPasted(), target, current};
    case FocusedPaste::focusMoved:
        (void)leaveOnClipboard(Outcome::focusMoved, SmartInsertionReason::targetMismatch,
                               TranscriptionDeliveryStatus::clipboardOnly, target, current,
                               whereabouts);
        return PasteResult{PasteResultStatus::skipped(PasteSkipReason::focusChanged), target,
                           current};
    // The notice differs from the general one because the keys themselves were refused, not the
    // field.
    case FocusedPaste::keysRefused:
        return leaveOnClipboard(pasteKeysRefusedNotice(whereabouts),
                                SmartInsertionReason::commandVFailed,
                                TranscriptionDeliveryStatus::clipboardOnly, target, current);
    case FocusedPaste::notPasted:
    case FocusedPaste::awaitingFocus:
    case FocusedPaste::awaitingGrant:
        break;
    }
    return leaveOnClipboard(Outcome::notEditable, SmartInsertionReason::unclassifiableTarget,
                            TranscriptionDeliveryStatus::clipboardOnly, target, current,
                            whereabouts);
}

// Checks the preconditions for sending keys in order: clipboard, then focus, then grant. It either
// pastes, names the obstacle, or says what to wait for; starting the wait is left to the caller,
// which calls beginWaiting.
DictationTranscriptDeliveryRuntime::FocusedPaste
DictationTranscriptDeliveryRuntime::pasteIntoFocusedField(const AtSpiFieldTarget& field,
                                                          bool mayWaitForFocus)
{
    const DictationMenuControllerDependencies& d = controller_.dependencies_;
    // The keys go wherever the focus is, and paste what the clipboard holds then: only
    // where the clipboard is really ours without the focus, and only into the field of the
    // press, still focused in the window of the press.
    if (!d.clipboardServedWithoutFocus)
        return FocusedPaste::notPasted;
    using FocusCheck = AtSpiFieldInsertion::FocusCheck;
    // Only stillFocused goes on to the keys. A vanished field ends as notPasted, so the user gets
    // the general notice, while a moved focus keeps its own.
    switch (d.fieldInsertion->checkStillFocused(field)) {
    case FocusCheck::stillFocused:
        break;
    case FocusCheck::focusMoved:
        return FocusedPaste::focusMoved;
    case FocusCheck::targetGone:
        return FocusedPaste::notPasted;
    case FocusCheck::notFocusedNow:
        // No window of the user's took the focus since the press, so one of ours did: a
        // compositor focuses every window mapped, our recording panel too, whatever it is
        // asked. Once the panel is gone the compositor hands the focus back to the window
        // that had it before, and the keys wait for that.
        if (!mayWaitForFocus || !d.recordingWindowPresenter)
            return FocusedPaste::notPasted;
        // Hidden only when the caller can wait, since the focus comes back some time after this
        // call and not within it.
        d.recordingWindowPresenter->hide();
        return FocusedPaste::awaitingFocus;
    }
    return sendPasteKeys(mayWaitForFocus);
}

// Sends Ctrl+V, provided that no grant is outstanding. The caller must have just confirmed the
// focus. With mayAskForGrant false a missing grant ends in notPasted, so no dialog is opened.
DictationTranscriptDeliveryRuntime::FocusedPaste
DictationTranscriptDeliveryRuntime::sendPasteKeys(bool mayAskForGrant)
{
    TranscriptionOutputHandling& output = *controller_.dependencies_.transcriptionOutputHandler;
    // The desktop may show its user a dialog for the keys: the paste waits for the answer on
    // the event loop, never in the keys' own call, which would hold the whole program up.
    if (output.autoPasteNeedsGrant())
        return mayAskForGrant ? FocusedPaste::awaitingGrant : FocusedPaste::notPasted;
    if (output.attemptAutoPaste())
        return FocusedPaste::pasted;
    // A failed attempt is split in two: an explicit refusal of the keys gets its own notice, any
    // other failure the general one.
    return output.wasAutoPasteRefused() ? FocusedPaste::keysRefused : FocusedPaste::notPasted;
}

// Opens a wait, either for the focus or for the grant, and replaces the previous one. The focus
// wait polls with the timer; the grant wait stands still until grantAnswered starts the timer
// again. Both end in checkFocusReturn.
void DictationTranscriptDeliveryRuntime::beginWaiting(const AtSpiFieldTarget& field,
                                                      const std::optional<QString>& target,
                                                      const std::optional<QString>& current,
                                                      TextWhereabouts whereabouts, bool forGrant)
{
    focusReturn_ = FocusReturn{field, target, current, QDeadlineTimer(focusReturnLimit)};
    focusReturn_->whereabouts = whereabouts;
    // A new number for each wait, so a grant answered for an earlier wait does not act on this
    // one.
    focusReturn_->number = ++waitsBegun_;
    // Created on the first wait and used again for later ones, so the timeout is connected once
    // and a tick causes a single check.
    if (!focusReturnTimer_) {
        focusReturnTimer_ = std::make_unique<QTimer>();
        focusReturnTimer_->setInterval(std::chrono::milliseconds(50));
        QObject::connect(focusReturnTimer_.get(), &QTimer::timeout,
                         [this] { checkFocusReturn(false); });
    }
    if (!forGrant) {
        std::fprintf(stderr, "[rezuror] paste: waiting for the field to get the focus back\n");
        focusReturnTimer_->start();
        return;
    }
    // Both flags and the number are set before the request goes out, so an answer that comes at
    // once passes the tests in grantAnswered. grantAsked stays set after the answer and prevents a
    // second request for the same paste.
    focusReturn_->awaitingGrant = true;
    focusReturn_->grantAsked = true;
    // The timer may still be running from a focus wait that led here; while the dialog is open
    // there is nothing to poll.
    focusReturnTimer_->stop();
    std::fprintf(stderr, "[rezuror] paste: waiting for the desktop to grant the paste keys\n");
    const quint64 wait = focusReturn_->number;
    controller_.dependencies_.transcriptionOutputHandler->requestAutoPasteGrant(
        grantAnswers_.get(), [this, wait] { grantAnswered(wait); });
}

// Any answer, granted or not, only resumes the focus check. Whether the keys may be sent is found
// out by sendPasteKeys, which asks the output handler again.
void DictationTranscriptDeliveryRuntime::grantAnswered(quint64 wait)
{
    // A paste decided meanwhile (a new dictation, the quit) sends nothing when it comes.
    if (!focusReturn_ || focusReturn_->number != wait || !focusReturn_->awaitingGrant)
        return;
    std::fprintf(stderr, "[rezuror] paste: the desktop answered for the paste keys\n");
    // The desktop's dialog may have held the focus: the field gets it back within the same
    // limit as from our panel.
    focusReturn_->awaitingGrant = false;
    // Time spent in the dialog does not count: the limit starts anew with the answer.
    focusReturn_->deadline = QDeadlineTimer(focusReturnLimit);
    focusReturnTimer_->start();
    // Looks at once, so a field that already has the focus need not wait for the first 50 ms tick.
    checkFocusReturn(false);
}

// One look at an open wait: go on waiting, move on to the grant, or finish. With last true it must
// finish, so it neither waits for the focus nor asks for a grant. When it finishes it publishes
// the result and runs the continuation.
void DictationTranscriptDeliveryRuntime::checkFocusReturn(bool last)
{
    if (!focusReturn_)
        return;
    if (focusReturn_->awaitingGrant && !last)
        return; // the grant's answer looks next
    const DictationMenuControllerDependencies& d = controller_.dependencies_;
    using FocusCheck = AtSpiFieldInsertion::FocusCheck;
    // Reached with the grant still open only when last is true. The focus is not queried then, and
    // the paste ends as notPasted without sending keys.
    const FocusCheck check = focusReturn_->awaitingGrant
                                 ? FocusCheck::notFocusedNow
                                 : d.fieldInsertion->checkStillFocused(focusReturn_->field);
    // Only notFocusedNow is worth waiting for. A moved focus or a vanished field ends the wait at
    // once, before the deadline.
    if (check == FocusCheck::notFocusedNow && !last && !focusReturn_->deadline.hasExpired())
        return; // looked at again on the next tick
    FocusedPaste paste = FocusedPaste::notPasted;
    if (check == FocusCheck::stillFocused) {
        // Asked once per paste: an answer that granted nothing leaves the text where it is.
        paste = sendPasteKeys(!last && !focusReturn_->grantAsked);
        if (paste == FocusedPaste::awaitingGrant) {
            // Copied because beginWaiting takes references and overwrites focusReturn_, the very
            // object they would point into.
            const FocusReturn waiting = *focusReturn_;
            beginWaiting(waiting.field, waiting.target, waiting.current, waiting.whereabouts,
                         true);
            return;
        }
    } else if (check == FocusCheck::focusMoved) {
        paste = FocusedPaste::focusMoved;
    }
    // The timer exists here, since a wait is opened only by beginWaiting, which creates it.
    focusReturnTimer_->stop();
    // Moved out and cleared before publishing, so a slot that reacts to the signal, or the
    // continuation, finds no open wait.
    const FocusReturn waited = std::move(*focusReturn_);
    focusReturn_.reset();
    controller_.setLastPasteResult(
        publishFocusedPaste(paste, waited.target, waited.current, waited.whereabouts));
    if (auto then = std::exchange(whenDelivered_, nullptr))
        then();
}

// Ends whatever is open, in the order in which a delivery passes through its stages: first the
// field insertion, then the wait for focus or a grant. Each step does nothing if its stage is not
// open.
void DictationTranscriptDeliveryRuntime::settleFocusReturnNow()
{
    settleFieldDeliveryNow();
    checkFocusReturn(true);
}

// Runs the continuation at once if nothing is open, otherwise when the delivery ends, whether by
// endOpenDelivery or checkFocusReturn. There is one slot, so a later call during the same delivery
// takes the place of an earlier one.
void DictationTranscriptDeliveryRuntime::whenDelivered(std::function<void()> then)
{
    if (!focusReturn_ && !fieldDelivery_) {
        then();
        return;
    }
    whenDelivered_ = std::move(then);
}

// Reduces the delivery to a stage status. The receipt has precedence because it is more exact:
// after a failed Ctrl+V in the smart route the paste result is copiedOnly, but the receipt makes
// the stage a failure.
DictationStageStatus DictationTranscriptDeliveryRuntime::insertionStageStatus() const
{
    if (controller_.latestTranscriptionDeliveryReceipt_) {
        switch (controller_.latestTranscriptionDeliveryReceipt_->status) {
        case TranscriptionDeliveryStatus::completed:
            return DictationStageStatus::success;
        case TranscriptionDeliveryStatus::clipboardOnly:
            return DictationStageStatus::skipped;
        case TranscriptionDeliveryStatus::failed:
        // A receipt still at planned means that the delivery did not reach an end, so it counts
        // with the failures.
        case TranscriptionDeliveryStatus::planned:
            return DictationStageStatus::failure;
        }
    }
    // Neither receipt nor paste result: no delivery was recorded, which is reported as a failure
    // and not as skipped.
    if (!controller_.lastPasteResult_)
        return DictationStageStatus::failure;
    const auto& status = controller_.lastPasteResult_->status.value;
    if (std::holds_alternative<PasteResultStatus::AutoPasted>(status))
        return DictationStageStatus::success;
    if (std::holds_alternative<PasteResultStatus::Failed>(status))
        return DictationStageStatus::failure;
    // What remains is copiedOnly and skipped: the text is on the clipboard but was not inserted.
    return DictationStageStatus::skipped;
}

// Gives a reason only for failures, with the same precedence as insertionStageStatus. A receipt
// that is not failed ends the question, even if the paste result says otherwise.
std::optional<DictationStageReason> DictationTranscriptDeliveryRuntime::insertionStageReason() const
{
    if (controller_.latestTranscriptionDeliveryReceipt_)
        return controller_.latestTranscriptionDeliveryReceipt_->status ==
                       TranscriptionDeliveryStatus::failed
                   ? std::optional(DictationStageReason::insertionFailure)
                   : std::nullopt;
    if (controller_.lastPasteResult_ && std::holds_alternative<PasteResultStatus::Failed>(
                                            controller_.lastPasteResult_->status.value))
        return DictationStageReason::insertionFailure;
    return std::nullopt;
}

} // namespace rezuror
