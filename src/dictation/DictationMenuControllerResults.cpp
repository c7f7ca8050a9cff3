// What happens when a transcription job ends: the one result handler, the order results are
// handled in, the delivery of an earlier utterance's result while a newer capture runs, the
// check that drops results nobody waits for, accepted text, failures, the end of the
// utterance, and the result text in the recording window.
#include "dictation/DictationMenuController.h"

#include "delivery/ClipboardHistory.h"
#include "delivery/TranscriptionNotificationPresenting.h"
#include "delivery/TranscriptionOutputHandling.h"
#include "dictation/RecordingWindowPresenting.h"
#include "dictation/SmartDeliveryPlan.h"
#include "storage/AnalyticsTracking.h"
#include "storage/DictationEventLog.h"
#include "storage/ObservabilitySignalLogging.h"
#include "transcription/TranscriptionContentGuard.h"
#include "transcription/TranscriptionJobScheduling.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace rezuror {

namespace {

// The event-log reason of a failed job, by the last failure kind it met.
std::optional<DictationEventFailureReason>
failureReasonOfFailedJob(std::optional<TranscriptionFailureKind> kind)
{
    // A job that failed without a kind is logged without a reason, as is a kind that falls to the
    // default below, such as cloudAuthentication.
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    case TranscriptionFailureKind::missingModel:
    case TranscriptionFailureKind::localEngine:
        return DictationEventFailureReason::transcriptionEngineUnavailable;
    case TranscriptionFailureKind::emptyTranscript:
        return DictationEventFailureReason::emptyTranscription;
    case TranscriptionFailureKind::rewriteWarning:
        return DictationEventFailureReason::rewriteFailedFallback;
    default:
        return std::nullopt;
    }
}

// The switch has no default, so a compiler can warn when a new enumerator is not mapped. The
// return after it serves a value outside the listed ones and counts it as batch.
DictationTelemetrySource telemetrySourceOf(TranscriptionResultSource source)
{
    switch (source) {
    case TranscriptionResultSource::realtime:
    case TranscriptionResultSource::serverFormatted:
    case TranscriptionResultSource::serverASRLocalFormat:
        return DictationTelemetrySource::realtime;
    case TranscriptionResultSource::cloudReplay:
    case TranscriptionResultSource::legacyPrecomputed:
        return DictationTelemetrySource::batch;
    case TranscriptionResultSource::localWhisper:
        return DictationTelemetrySource::local;
    }
    return DictationTelemetrySource::batch;
}

// Built like the source mapping above: no default in the switch, and a value outside the
// enumerators counts as no fallback.
DictationTelemetryFallback telemetryFallbackOf(TranscriptionFallbackTier tier)
{
    switch (tier) {
    case TranscriptionFallbackTier::none:
        return DictationTelemetryFallback::none;
    case TranscriptionFallbackTier::cloudReplay:
        return DictationTelemetryFallback::batch;
    case TranscriptionFallbackTier::localWhisper:
        return DictationTelemetryFallback::local;
    }
    return DictationTelemetryFallback::none;
}

// Failures the user can fix in the settings offer them; every other one offers a new try.
bool failureIsFixedInSettings(std::optional<TranscriptionFailureKind> kind)
{
    // An empty optional compares unequal to each of these values, so a failure without a kind
    // yields false and offers a new try.
    return kind == TranscriptionFailureKind::missingModel ||
           kind == TranscriptionFailureKind::cloudAuthentication ||
           kind == TranscriptionFailureKind::localEngine;
}

} // namespace

// Creates the dismiss timer and connects the scheduler and the window to this controller. It has
// to run before a result is shown, because showTranscriptionResultInWindow uses the timer without
// a null check.
void DictationMenuController::installTranscriptionResultHandler()
{
    results_.transcriptionResultDismissTimer_ = new QTimer(this);
    results_.transcriptionResultDismissTimer_->setSingleShot(true);
    // The display state is cleared before the window is hidden, so the flag and the signal are
    // settled by the time the window goes.
    connect(results_.transcriptionResultDismissTimer_, &QTimer::timeout, this, [this] {
        clearTranscriptionResultDisplay();
        dependencies_.recordingWindowPresenter->hide();
    });

    // The scheduler and the window outlive the controller; a call that arrives after it is
    // gone is dropped here.
    QPointer<DictationMenuController> self(this);
    dependencies_.transcriptionJobScheduler->setTranscriptionResultHandler(
        [self](const TranscriptionJobResult& result) {
            if (self)
                self->results_.handleTranscriptionJobResult(result);
        });

    RecordingWindowPresenting& presenter = *dependencies_.recordingWindowPresenter;
    // A meeting that records is stopped and kept without a summary; anything else closes.
    presenter.setOnCloseRequested([self] {
        if (!self)
            return;
        if (self->activeCaptureKind_ == ActiveCaptureKind::meeting &&
            self->menuState_.recordingState == DictationRecordingState::recording)
            self->stopDictation(false, false, true);
        else
            self->handleRecordingWindowCloseRequested();
    });
    // The window appears a turn after it is presented: Escape's rule follows it on screen.
    presenter.setOnVisibilityChanged([self](bool) {
        if (self)
            self->registerCancelHotkeyIfNeeded();
    });
    // Stop has three outcomes. A recording meeting is stopped with the same arguments as on close,
    // another recording is stopped with the first argument true instead, and with nothing
    // recording the request is treated as a close.
    presenter.setOnStopRequested([self] {
        if (!self)
            return;
        const bool isRecording =
            self->menuState_.recordingState == DictationRecordingState::recording;
        if (self->activeCaptureKind_ == ActiveCaptureKind::meeting && isRecording)
            self->stopDictation(false, false, true);
        else if (isRecording)
            self->stopDictation(true, false, false);
        else
            self->handleRecordingWindowCloseRequested();
    });
}

void DictationMenuController::scheduleDeferredInitialRecordingWindowRefresh()
{
    // Posted after the download prompt, which therefore runs first.
    QPointer<DictationMenuController> self(this);
    // The queued connection makes the refresh run from the event loop after the caller has
    // returned, even on the same thread. A direct call would run ahead of work that is already
    // posted.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->refreshRecordingWindow();
        },
        Qt::QueuedConnection);
}

// Entry point for each job result. It cleans the text, then either parks the result behind an
// earlier utterance or processes it and lets go of those that waited for it.
void DictationTranscriptionResultRuntime::handleTranscriptionJobResult(
    const TranscriptionJobResult& received)
{
    // Whatever engine or provider produced the text, what reaches a field or a history is
    // free of control characters.
    TranscriptionJobResult result = received;
    // Only the two variants that carry a transcript are cleaned; a failure passes through with its
    // message unchanged.
    if (auto* success = std::get_if<TranscriptionJobResult::Success>(&result.value))
        success->text = TranscriptionContentGuard::withoutControlCharacters(success->text);
    else if (auto* warned = std::get_if<TranscriptionJobResult::SuccessWithWarning>(&result.value))
        warned->text = TranscriptionContentGuard::withoutControlCharacters(warned->text);
    // Jobs run side by side and may finish out of order; the user's sentences may not.
    if (mustWaitForEarlierResult(result.metadata().utteranceID())) {
        heldTranscriptionResults_.push_back(result);
        return;
    }
    // Processing comes first because it consumes the pending event of this utterance. Only then
    // does the next utterance move to the front, so releasing earlier would find nothing ready.
    processTranscriptionJobResult(result);
    releaseHeldTranscriptionResults();
}

// The position in pendingDictationEvents_ decides. With A, B and C pending, a result for A may go
// on while those for B and C wait. An ID that is not in the list does not wait either;
// applyTerminalMetadata drops it later.
bool DictationTranscriptionResultRuntime::mustWaitForEarlierResult(const QUuid& utteranceID) const
{
    const auto own = std::find_if(
        controller_.pendingDictationEvents_.begin(), controller_.pendingDictationEvents_.end(),
        [&](const PendingDictationEvent& event) { return event.utteranceID == utteranceID; });
    // Every pending event stands for a job whose one result has not come back yet.
    return own != controller_.pendingDictationEvents_.end() &&
           own != controller_.pendingDictationEvents_.begin();
}

// Say C and then B arrived while A was pending, so the held list is C, B. Once A is processed, the
// first pass finds B at the front of the pending events and delivers it, and the second pass finds
// C. The search starts afresh each time because processing changes the pending list.
void DictationTranscriptionResultRuntime::releaseHeldTranscriptionResults()
{
    for (;;) {
        const auto ready =
            std::find_if(heldTranscriptionResults_.begin(), heldTranscriptionResults_.end(),
                         [this](const TranscriptionJobResult& held) {
                             return !mustWaitForEarlierResult(held.metadata().utteranceID());
                         });
        if (ready == heldTranscriptionResults_.end())
            return;
        // The result is copied before the erase, which invalidates the iterator, and it leaves the
        // list before it is processed, so the next search cannot find it again.
        const TranscriptionJobResult result = *ready;
        heldTranscriptionResults_.erase(ready);
        processTranscriptionJobResult(result);
    }
}

// Clears the way for a newer capture. With no active utterance nothing happens, one that expects
// no result is cleaned up, and one whose result is still due is parked with its delivery context
// until processTranscriptionJobResult finds it by ID.
void DictationTranscriptionResultRuntime::handOverActiveUtteranceIfAwaitingResult()
{
    if (!controller_.activeDictationUtterance_)
        return;
    const QUuid id = controller_.activeDictationUtterance_->id;
    // Both parts are needed: the final request must have been scheduled, and its event must still
    // be pending. An utterance whose event is already consumed gets no further result, so parking
    // it would leave an entry nobody collects.
    const bool isAwaitingResult =
        controller_.activeDictationUtterance_->hasScheduledTerminalRequest &&
        std::any_of(controller_.pendingDictationEvents_.begin(),
                    controller_.pendingDictationEvents_.end(),
                    [&](const PendingDictationEvent& event) { return event.utteranceID == id; });
    if (!isAwaitingResult) {
        controller_.stop_.cleanupSupersededUtteranceState(id);
        return;
    }
    // The paste target, capture kind and translation mode are copied along with the utterance
    // because the newer capture will overwrite these controller fields. The values follow the
    // order of the struct's members, so a new member must be added at the matching place.
    handedOverUtterances_.push_back(
        {*controller_.activeDictationUtterance_, controller_.pendingAutoPasteTargetAppIdentifier_,
         controller_.activeCaptureKind_, controller_.activeDictationTranslationMode_,
         controller_.pendingAutoPasteTargetWindowIdentifier_});
    controller_.activeDictationUtterance_.reset();
}

// Puts the parked context back into the controller and runs the ordinary processing on it. If a
// newer capture is still busy, the context is only lent for the call and then taken away again.
void DictationTranscriptionResultRuntime::deliverHandedOverResult(
    std::size_t index, const TranscriptionJobResult& result)
{
    // The entry is taken out before processing starts. In the branch without a newer capture the
    // lookup in processTranscriptionJobResult runs again, and an entry still in the list would
    // lead straight back here without end.
    HandedOverUtterance handed = std::move(handedOverUtterances_[index]);
    handedOverUtterances_.erase(handedOverUtterances_.begin() + static_cast<std::ptrdiff_t>(index));

    // A newer capture counts as present while it records, while its transcription runs, or as long
    // as it has an active utterance.
    const bool newerCaptureHoldsDisplay =
        controller_.menuState_.recordingState == DictationRecordingState::recording ||
        controller_.isTranscriptionInProgress_ || controller_.activeDictationUtterance_.has_value();
    if (!newerCaptureHoldsDisplay) {
        // The newer capture is over: this result ends like any other.
        controller_.activeDictationUtterance_ = handed.utterance;
        controller_.pendingAutoPasteTargetAppIdentifier_ = handed.autoPasteTargetAppIdentifier;
        controller_.pendingAutoPasteTargetWindowIdentifier_ =
            handed.autoPasteTargetWindowIdentifier;
        controller_.activeCaptureKind_ = handed.captureKind;
        controller_.activeDictationTranslationMode_ = handed.translationMode;
        // Marks the transcription as running again, as it would be for a result that was not
        // handed over; completeTranscriptionLifecycle clears the flag at the end.
        controller_.isTranscriptionInProgress_ = true;
        processTranscriptionJobResult(result);
        return;
    }

    // The earlier utterance takes the active place for the length of its delivery, so that
    // it is pasted into its own target and recorded as itself; the newer capture gets its
    // place back untouched afterwards.
    auto current = std::exchange(controller_.activeDictationUtterance_, handed.utterance);
    auto currentTarget = std::exchange(controller_.pendingAutoPasteTargetAppIdentifier_,
                                       handed.autoPasteTargetAppIdentifier);
    auto currentTargetWindow = std::exchange(controller_.pendingAutoPasteTargetWindowIdentifier_,
                                             handed.autoPasteTargetWindowIdentifier);
    auto currentKind = std::exchange(controller_.activeCaptureKind_, handed.captureKind);
    auto currentTranslation =
        std::exchange(controller_.activeDictationTranslationMode_, handed.translationMode);
    const bool currentInProgress = controller_.isTranscriptionInProgress_;
    // While this flag is set, the lookup for parked utterances is skipped, setDictationUXState
    // ignores new states, the result window stays untouched and completeTranscriptionLifecycle
    // stops after its first half. It must cover exactly the processing call, or the newer
    // capture's own updates would be dropped too.
    isDeliveringHandedOverResult_ = true;
    processTranscriptionJobResult(result);
    isDeliveringHandedOverResult_ = false;
    // The restore is needed because completeTranscriptionLifecycle resets the active utterance and
    // both paste targets before it returns early for a lent delivery.
    controller_.activeDictationUtterance_ = std::move(current);
    controller_.pendingAutoPasteTargetAppIdentifier_ = std::move(currentTarget);
    controller_.pendingAutoPasteTargetWindowIdentifier_ = currentTargetWindow;
    controller_.activeCaptureKind_ = currentKind;
    controller_.activeDictationTranslationMode_ = currentTranslation;
    controller_.isTranscriptionInProgress_ = currentInProgress;
}

// Turns one result into one ending: it sends a parked utterance through deliverHandedOverResult,
// works out the logged outcome, claims the pending event, and then hands over to the accepted or
// the failure path.
void DictationTranscriptionResultRuntime::processTranscriptionJobResult(
    const TranscriptionJobResult& result)
{
    if (!isDeliveringHandedOverResult_) {
        const QUuid id = result.metadata().utteranceID();
        for (std::size_t index = 0; index < handedOverUtterances_.size(); ++index) {
            if (handedOverUtterances_[index].utterance.id == id) {
                // The callee erases the entry at this index, so the loop must not go on after the
                // call.
                deliverHandedOverResult(index, result);
                return;
            }
        }
    }

    const TranscriptionResultMetadata& metadata = result.metadata();
    TerminalOutcome outcome;
    // A success with real text leaves the outcome at its default value; only an empty text turns
    // it into a failure.
    if (const auto* success = std::get_if<TranscriptionJobResult::Success>(&result.value)) {
        if (TranscriptionContentGuard::isEffectivelyEmpty(success->text))
            outcome = {DictationEventStatus::failure,
                       DictationEventFailureReason::emptyTranscription};
    } else if (const auto* warned =
                   std::get_if<TranscriptionJobResult::SuccessWithWarning>(&result.value)) {
        // Emptiness is tested before the rewrite warning, so an empty text that also carries that
        // warning is logged as a failure and not as a success with a fallback.
        if (TranscriptionContentGuard::isEffectivelyEmpty(warned->text))
            outcome = {DictationEventStatus::failure,
                       DictationEventFailureReason::emptyTranscription};
        else if (metadata.failureKind() == TranscriptionFailureKind::rewriteWarning)
            outcome = {DictationEventStatus::success,
                       DictationEventFailureReason::rewriteFailedFallback};
    } else {
        outcome = {DictationEventStatus::failure, failureReasonOfFailedJob(metadata.failureKind())};
    }

    // This claim is the gate for everything visible. Without a completed event neither a delivery
    // nor a notification follows.
    const std::optional<CompletedDictationEvent> completed =
        applyTerminalMetadata(metadata, outcome.status, outcome.failureReason);
    if (!completed)
        return; // a superseded, cancelled or finished utterance: nothing shows

    const QUuid utteranceID = metadata.utteranceID();
    if (const auto* success = std::get_if<TranscriptionJobResult::Success>(&result.value)) {
        handleAcceptedTranscriptionResult(success->text, std::nullopt, std::nullopt, utteranceID,
                                          *completed, outcome);
    } else if (const auto* warned =
                   std::get_if<TranscriptionJobResult::SuccessWithWarning>(&result.value)) {
        handleAcceptedTranscriptionResult(warned->text, warned->warningMessage,
                                          metadata.failureKind(), utteranceID, *completed, outcome);
    } else {
        // std::get throws on a different alternative, but the two checks above have already ruled
        // out both success variants.
        const auto& failure = std::get<TranscriptionJobResult::Failure>(result.value);
        handleTranscriptionFailure(failure.message, metadata.failureKind(), utteranceID, *completed,
                                   outcome);
    }
}

// Accepts a result only if its event is still pending and its utterance is the active one. It then
// notes on the utterance where the text came from and takes the event, so a second result for the
// same ID would find nothing pending and be dropped.
std::optional<CompletedDictationEvent> DictationTranscriptionResultRuntime::applyTerminalMetadata(
    const TranscriptionResultMetadata& metadata, DictationEventStatus status,
    std::optional<DictationEventFailureReason>)
{
    const QUuid utteranceID = metadata.utteranceID();
    const bool isPending = std::any_of(
        controller_.pendingDictationEvents_.begin(), controller_.pendingDictationEvents_.end(),
        [&](const PendingDictationEvent& event) { return event.utteranceID == utteranceID; });
    if (!isPending || !controller_.activeDictationUtterance_ ||
        controller_.activeDictationUtterance_->id != utteranceID) {
        controller_.stop_.cleanupSupersededUtteranceState(utteranceID);
        return std::nullopt;
    }

    // The two values are mapped separately. A result with source localWhisper and tier
    // localWhisper, for example, is noted as local for both source and fallback.
    controller_.activeDictationUtterance_->telemetrySource = telemetrySourceOf(metadata.source());
    controller_.activeDictationUtterance_->telemetryFallback =
        telemetryFallbackOf(metadata.fallbackTier());
    // The status comes from the outcome and not from the variant, so a success whose text was
    // empty is recorded here as a failed stage.
    if (status == DictationEventStatus::success)
        controller_.recordActiveUtteranceStage(DictationStage::asrFinal,
                                               DictationStageStatus::success, std::nullopt);
    else
        controller_.recordActiveUtteranceStage(DictationStage::asrFinal,
                                               DictationStageStatus::failure,
                                               DictationStageReason::asrFailure);

    // The pending event is consumed here; its entry is written once the outcome is final,
    // after delivery, so that a delivery that fails is logged as the failure it is.
    return controller_.histories_.takeCompletedDictationEvent(utteranceID);
}

// Has three ways on: an empty text ends as a failure, a delivery that reports false ends through
// handleClipboardCopyFailure, and the rest is finished in a callback once the delivery is settled.
// The first two end the lifecycle here, the third does so in finishDeliveredTranscriptionResult.
void DictationTranscriptionResultRuntime::handleAcceptedTranscriptionResult(
    const QString& text, const std::optional<QString>& warningMessage,
    std::optional<TranscriptionFailureKind>, const QUuid&,
    const CompletedDictationEvent& completedEvent, const TerminalOutcome& outcome)
{
    // The receipt of the previous delivery goes first, so that it cannot be taken for the receipt
    // of this one if the text turns out empty.
    controller_.setLatestTranscriptionDeliveryReceipt(std::nullopt);
    // A watch of the previous delivery would read a field this one is about to change.
    controller_.cancelEditFeedbackObservation();

    // The same test has already set the outcome in processTranscriptionJobResult, so the entry
    // persisted below carries the failure status and the empty-transcription reason.
    if (TranscriptionContentGuard::isEffectivelyEmpty(text)) {
        controller_.setLastPasteResult(
            PasteResult{PasteResultStatus::skipped(PasteSkipReason::emptyTranscription),
                        std::nullopt, std::nullopt});
        controller_.histories_.persistDictationEventLogEntry(completedEvent, outcome);
        controller_.dependencies_.transcriptionFailureNotificationPresenter
            ->presentTranscriptionFailureNotification(
                DictationMenuController::emptyTranscriptionText);
        controller_.histories_.captureAnalytics(
            QStringLiteral("dictation_failed"),
            {{QStringLiteral("failure_reason"), QStringLiteral("empty_transcription")}});
        // The failed state is set before the lifecycle ends. completeTranscriptionLifecycle
        // refreshes the status line only from ready, recording or transcribing, so this message
        // stays visible.
        controller_.setDictationUXState({DictationUXPhase::failed,
                                         DictationMenuController::emptyTranscriptionText,
                                         QStringLiteral("Try Again"), std::nullopt});
        completeTranscriptionLifecycle();
        return;
    }

    std::optional<SmartDeliveryPlan> smartPlan;
    // A result handed over to a newer capture is delivered at once: the newer recording's
    // panel is shown and its state is lent only for this call.
    if (!controller_.delivery_.deliverTranscript(text, warningMessage, smartPlan,
                                                 !isDeliveringHandedOverResult_)) {
        // The failure is handled before the lifecycle ends because it records a stage on the
        // active utterance, which the next call resets.
        handleClipboardCopyFailure(text, completedEvent);
        completeTranscriptionLifecycle();
        return;
    }
    // The history, the log and the result panel say what the delivery did: they wait while
    // its paste keys wait for the focus. The clipboard history entry this delivery made goes
    // with it, whatever a later one adds meanwhile.
    const std::optional<QUuid> clipboardEntry =
        std::exchange(controller_.deliveredClipboardHistoryEntryID_, std::nullopt);
    // The callback holds copies of the text, event, outcome and plan, since it may run after this
    // function has returned and its reference parameters are gone.
    controller_.delivery_.whenDelivered(
        [this, text, warningMessage, completedEvent, outcome, smartPlan, clipboardEntry] {
            controller_.recordDeliveryWayInClipboardHistory(clipboardEntry);
            finishDeliveredTranscriptionResult(text, warningMessage, completedEvent, outcome,
                                               smartPlan);
        });
}

// Does the bookkeeping that depends on what the delivery did, then ends the lifecycle. The stage
// is recorded and the translation session kept before that end, because
// completeTranscriptionLifecycle resets the utterance and clears the live translation preview.
void DictationTranscriptionResultRuntime::finishDeliveredTranscriptionResult(
    const QString& text, const std::optional<QString>& warningMessage,
    const CompletedDictationEvent& completedEvent, const TerminalOutcome& outcome,
    const std::optional<SmartDeliveryPlan>& smartPlan)
{
    // A text left over from an earlier failed copy is given up once a later one is delivered. The
    // signal is sent only if there was such a text.
    if (controller_.undeliveredTranscriptionText_) {
        controller_.undeliveredTranscriptionText_.reset();
        emit controller_.deliveryChanged();
    }

    if (controller_.activeDictationUtterance_)
        controller_.recordActiveUtteranceStage(DictationStage::insertionCompleted,
                                               controller_.delivery_.insertionStageStatus(),
                                               controller_.delivery_.insertionStageReason());
    // The log entry is written before the edit watch starts because the watch is given the entry's
    // ID. That ID is optional and is passed on even when empty.
    const std::optional<QUuid> eventID =
        controller_.histories_.persistDictationEventLogEntry(completedEvent, outcome);
    // The watch needs a plan of one of these two kinds; without a plan, or with another kind, no
    // edits are observed.
    if (smartPlan && (smartPlan->plan.kind == SmartInsertionPlan::Kind::replaceSelection ||
                      smartPlan->plan.kind == SmartInsertionPlan::Kind::commandV))
        controller_.beginEditFeedbackObservation(smartPlan->plan.text, smartPlan->capturedTarget,
                                                 controller_.latestTranscriptionDeliveryReceipt_,
                                                 eventID);

    // A translation is kept as a session beside meetings and notes, while its live text
    // still exists.
    bool sessionSaved = false;
    // Two answers come back: whether a session was kept at all, and through the pointer whether it
    // was also saved. The message below needs both.
    const bool keptAsSession =
        controller_.persistLiveTranslationSessionIfNeeded(text, completedEvent, &sessionSaved)
            .has_value();
    // A translation whose session could not be saved says so, not "saved to Sessions".
    const QString completedText =
        keptAsSession && sessionSaved
            ? (warningMessage ? DictationMenuController::translationCompletedWithWarningText
                              : DictationMenuController::translationCompletedText)
            : (warningMessage || keptAsSession
                   ? DictationMenuController::transcriptionCompletedWithWarningText
                   : DictationMenuController::transcriptionCompletedText);
    // The done phase is not among those completeTranscriptionLifecycle refreshes, so this text
    // outlives the end of the utterance. For a lent delivery the call has no effect.
    controller_.setDictationUXState(
        {DictationUXPhase::done, completedText, std::nullopt, std::nullopt});

    controller_.histories_.captureAnalytics(
        QStringLiteral("dictation_completed"),
        {{QStringLiteral("mode"), toRawValue(completedEvent.mode)},
         {QStringLiteral("latency_ms"), completedEvent.latencyMilliseconds}});
    controller_.histories_.appendTranscriptionHistoryEntryIfNeeded(text, text, completedEvent);
    // The result is shown before the lifecycle ends, so isShowingTranscriptionResult_ is already
    // set when refreshRecordingWindow runs there.
    showTranscriptionResultInWindow(text);
    completeTranscriptionLifecycle();
}

// Covers a delivery that reported false. It leaves the active utterance in place; the caller ends
// the lifecycle afterwards.
void DictationTranscriptionResultRuntime::handleClipboardCopyFailure(
    const QString& text, const CompletedDictationEvent& completedEvent)
{
    // Nothing reached the clipboard: the failure is logged and told as such, and the text is
    // kept where the user can still take it from.
    if (controller_.activeDictationUtterance_)
        controller_.recordActiveUtteranceStage(DictationStage::insertionCompleted,
                                               DictationStageStatus::failure,
                                               DictationStageReason::insertionFailure);
    // The job's own outcome is not used here: the transcription may have succeeded, and the entry
    // has to show that the copy is what failed.
    controller_.histories_.persistDictationEventLogEntry(
        completedEvent,
        {DictationEventStatus::failure, DictationEventFailureReason::clipboardCopyFailed});

    // Whether the clipboard history took the text decides which message the notification and the
    // status line show.
    const bool keptInHistory = controller_.appendClipboardHistoryEntryIfNeeded(text);
    // Taking the ID with exchange leaves the field empty, so the next delivery cannot mark this
    // entry by mistake.
    controller_.recordDeliveryWayInClipboardHistory(
        std::exchange(controller_.deliveredClipboardHistoryEntryID_, std::nullopt));
    // The text stays here until copyUndeliveredTranscriptionToClipboard or
    // copyTranscriptionToClipboardAgain copies it, or a later delivery succeeds.
    controller_.undeliveredTranscriptionText_ = text;
    emit controller_.deliveryChanged();
    const QString message = keptInHistory
                                ? DictationMenuController::clipboardCopyFailedKeptInHistoryText
                                : DictationMenuController::clipboardCopyFailedText;
    presentClipboardCopyFailure(message, text);
    controller_.histories_.captureAnalytics(
        QStringLiteral("dictation_failed"),
        {{QStringLiteral("failure_reason"), QStringLiteral("clipboard_copy_failed")}});
    controller_.setDictationUXState(
        {DictationUXPhase::failed, message, std::nullopt, std::nullopt});
    controller_.histories_.appendTranscriptionHistoryEntryIfNeeded(text, text, completedEvent);
    showTranscriptionResultInWindow(text);
}

// Ends a job that produced no transcript. No delivery is tried and no history text is added; the
// event is logged, the user is told and the lifecycle is closed.
void DictationTranscriptionResultRuntime::handleTranscriptionFailure(
    const QString& message, std::optional<TranscriptionFailureKind> kind, const QUuid&,
    const CompletedDictationEvent& completedEvent, const TerminalOutcome& outcome)
{
    controller_.histories_.persistDictationEventLogEntry(completedEvent, outcome);
    controller_.dependencies_.transcriptionFailureNotificationPresenter
        ->presentTranscriptionFailureNotification(message);
    controller_.histories_.captureAnalytics(
        QStringLiteral("dictation_failed"),
        {{QStringLiteral("failure_reason"), kind ? toRawValue(*kind) : QStringLiteral("unknown")}});
    // A cloudAuthentication failure, for example, leads to the app settings, while an
    // emptyTranscript one reads "Try Again". That second form carries a title but no action value.
    if (failureIsFixedInSettings(kind))
        controller_.setDictationUXState({DictationUXPhase::failed, message,
                                         QStringLiteral("Open Settings"),
                                         ReadyCheckAction::openAppSettings});
    else
        controller_.setDictationUXState(
            {DictationUXPhase::failed, message, QStringLiteral("Try Again"), std::nullopt});
    completeTranscriptionLifecycle();
}

// Ends the active utterance in two halves. The first clears what belongs to the utterance and runs
// for a lent delivery too. The second resets the shared capture state, the window and the status
// line, and is skipped while a newer capture owns them.
void DictationTranscriptionResultRuntime::completeTranscriptionLifecycle()
{
    controller_.pendingAutoPasteTargetAppIdentifier_.reset();
    controller_.pendingAutoPasteTargetWindowIdentifier_.reset();
    // The cleanup needs the utterance's ID, so it has to come before the reset below.
    if (controller_.activeDictationUtterance_)
        controller_.stop_.cleanupSupersededUtteranceState(
            controller_.activeDictationUtterance_->id);
    controller_.activeDictationUtterance_.reset();
    controller_.captureTranscriptionMemorySample();
    controller_.memoryFootprint_.setActiveTranscriptionPeakMemoryFootprintBytes(std::nullopt);
    controller_.refreshIdleMemoryFootprint();
    if (isDeliveringHandedOverResult_)
        return; // the window, Escape and the status line belong to the newer capture
    // Cleared before the refreshes further down: refreshDictationUXStateForAvailability would
    // otherwise still find a running transcription and show "Transcribing…" for a finished one.
    controller_.isTranscriptionInProgress_ = false;
    controller_.activeCaptureKind_.reset();
    controller_.activeDictationTranslationMode_ = LiveTranslationMode{};
    controller_.clearLiveTranslationPreview();
    controller_.translation_.restoreTranslationDictationRuntimeIfNeeded();
    // The model is kept while a recording runs, even if unloading when idle is turned on.
    if (controller_.unloadModelWhenIdle_ &&
        controller_.menuState_.recordingState != DictationRecordingState::recording)
        controller_.unloadWarmedModelIfNeeded();
    controller_.refreshRecordingWindow();
    controller_.registerCancelHotkeyIfNeeded();
    // Done and failed states are left alone so that the user can still read how the utterance
    // ended; only the passing phases are worked out anew.
    if (controller_.dictationUXState_.phase == DictationUXPhase::ready ||
        controller_.dictationUXState_.phase == DictationUXPhase::recording ||
        controller_.dictationUXState_.phase == DictationUXPhase::transcribing)
        controller_.refreshDictationUXStateForAvailability();
    // The transcription is over even where the status line keeps its text (the tray icon
    // follows this).
    emit controller_.statusChanged();
}

// Shows the text only in the classic window style, and not after Escape dismissed the window or
// during a lent delivery. In those cases neither the flag nor the timer changes.
void DictationTranscriptionResultRuntime::showTranscriptionResultInWindow(const QString& text)
{
    const RecordingWindowStyle style = controller_.effectiveRecordingWindowStyle();
    if (style != RecordingWindowStyle::classic || controller_.isRecordingWindowDismissedByEscape_ ||
        isDeliveringHandedOverResult_)
        return;
    controller_.isShowingTranscriptionResult_ = true;
    transcriptionResultDismissTimer_->stop();
    controller_.dependencies_.recordingWindowPresenter->showTranscriptionResult(
        text, controller_.lastDeliveryWayDescription(), style);
    controller_.registerCancelHotkeyIfNeeded();
    // A later result restarts the wait, so an earlier dismissal never hides a newer text.
    transcriptionResultDismissTimer_->start(
        controller_.dependencies_.transcriptionResultDisplayDuration);
    emit controller_.resultDisplayChanged();
}

// May be called with nothing on display: the timer is checked for null in case it has not been
// created yet, and the signal goes out only if a result was showing. Stopping the timer matters
// because a leftover timeout would hide a window that may by then show something else.
void DictationMenuController::clearTranscriptionResultDisplay()
{
    const bool wasShowing = isShowingTranscriptionResult_;
    isShowingTranscriptionResult_ = false;
    if (results_.transcriptionResultDismissTimer_)
        results_.transcriptionResultDismissTimer_->stop();
    registerCancelHotkeyIfNeeded();
    if (wasShowing)
        emit resultDisplayChanged();
}

// The notification carries its own copy of the text, so a retry still works after
// undeliveredTranscriptionText_ has moved on. The guarded pointer makes a retry after the
// controller is gone do nothing.
void DictationTranscriptionResultRuntime::presentClipboardCopyFailure(const QString& message,
                                                                      const QString& text)
{
    QPointer<DictationMenuController> self(&controller_);
    controller_.dependencies_.transcriptionFailureNotificationPresenter
        ->presentClipboardCopyFailureNotification(message, [self, text] {
            if (self)
                self->copyTranscriptionToClipboardAgain(text);
        });
}

// A failed retry presents a new notification with the same text, so the user can try again from
// there.
bool DictationMenuController::copyTranscriptionToClipboardAgain(const QString& text)
{
    if (!dependencies_.transcriptionOutputHandler->copyToClipboard(text)) {
        results_.presentClipboardCopyFailure(clipboardCopyFailedText, text);
        return false;
    }
    // The kept text is dropped only if it is the one just copied. If A is copied from an older
    // notification while B is the undelivered text, B stays available.
    if (undeliveredTranscriptionText_ == text) {
        undeliveredTranscriptionText_.reset();
        emit deliveryChanged();
    }
    return true;
}

// Returns false both when no text is kept and when the copy fails. In the second case the text
// stays, so the call can be repeated; unlike copyTranscriptionToClipboardAgain, it presents no
// notification.
bool DictationMenuController::copyUndeliveredTranscriptionToClipboard()
{
    // The first test guards the dereference in the second: with no kept text the output handler is
    // not called.
    if (!undeliveredTranscriptionText_ ||
        !dependencies_.transcriptionOutputHandler->copyToClipboard(*undeliveredTranscriptionText_))
        return false;
    undeliveredTranscriptionText_.reset();
    emit deliveryChanged();
    return true;
}

void DictationHistoriesRuntime::captureAnalytics(const QString& event,
                                                 const QVariantMap& properties)
{
    controller_.dependencies_.analyticsTracker->capture(event, properties);
}

} // namespace rezuror
