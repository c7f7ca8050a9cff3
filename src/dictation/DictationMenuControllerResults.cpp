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
    return kind == TranscriptionFailureKind::missingModel ||
           kind == TranscriptionFailureKind::cloudAuthentication ||
           kind == TranscriptionFailureKind::localEngine;
}

} // namespace

void DictationMenuController::installTranscriptionResultHandler()
{
    transcriptionResultDismissTimer_ = new QTimer(this);
    transcriptionResultDismissTimer_->setSingleShot(true);
    connect(transcriptionResultDismissTimer_, &QTimer::timeout, this, [this] {
        clearTranscriptionResultDisplay();
        dependencies_.recordingWindowPresenter->hide();
    });

    // The scheduler and the window outlive the controller; a call that arrives after it is
    // gone is dropped here.
    QPointer<DictationMenuController> self(this);
    dependencies_.transcriptionJobScheduler->setTranscriptionResultHandler(
        [self](const TranscriptionJobResult& result) {
            if (self)
                self->handleTranscriptionJobResult(result);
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
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->refreshRecordingWindow();
        },
        Qt::QueuedConnection);
}

void DictationMenuController::handleTranscriptionJobResult(const TranscriptionJobResult& received)
{
    // Whatever engine or provider produced the text, what reaches a field or a history is
    // free of control characters.
    TranscriptionJobResult result = received;
    if (auto* success = std::get_if<TranscriptionJobResult::Success>(&result.value))
        success->text = TranscriptionContentGuard::withoutControlCharacters(success->text);
    else if (auto* warned = std::get_if<TranscriptionJobResult::SuccessWithWarning>(&result.value))
        warned->text = TranscriptionContentGuard::withoutControlCharacters(warned->text);
    // Jobs run side by side and may finish out of order; the user's sentences may not.
    if (mustWaitForEarlierResult(result.metadata().utteranceID())) {
        heldTranscriptionResults_.push_back(result);
        return;
    }
    processTranscriptionJobResult(result);
    releaseHeldTranscriptionResults();
}

bool DictationMenuController::mustWaitForEarlierResult(const QUuid& utteranceID) const
{
    const auto own = std::find_if(
        pendingDictationEvents_.begin(), pendingDictationEvents_.end(),
        [&](const PendingDictationEvent& event) { return event.utteranceID == utteranceID; });
    // Every pending event stands for a job whose one result has not come back yet.
    return own != pendingDictationEvents_.end() && own != pendingDictationEvents_.begin();
}

void DictationMenuController::releaseHeldTranscriptionResults()
{
    for (;;) {
        const auto ready =
            std::find_if(heldTranscriptionResults_.begin(), heldTranscriptionResults_.end(),
                         [this](const TranscriptionJobResult& held) {
                             return !mustWaitForEarlierResult(held.metadata().utteranceID());
                         });
        if (ready == heldTranscriptionResults_.end())
            return;
        const TranscriptionJobResult result = *ready;
        heldTranscriptionResults_.erase(ready);
        processTranscriptionJobResult(result);
    }
}

void DictationMenuController::handOverActiveUtteranceIfAwaitingResult()
{
    if (!activeDictationUtterance_)
        return;
    const QUuid id = activeDictationUtterance_->id;
    const bool isAwaitingResult =
        activeDictationUtterance_->hasScheduledTerminalRequest &&
        std::any_of(pendingDictationEvents_.begin(), pendingDictationEvents_.end(),
                    [&](const PendingDictationEvent& event) { return event.utteranceID == id; });
    if (!isAwaitingResult) {
        cleanupSupersededUtteranceState(id);
        return;
    }
    handedOverUtterances_.push_back({*activeDictationUtterance_,
                                     pendingAutoPasteTargetAppIdentifier_, activeCaptureKind_,
                                     activeDictationTranslationMode_,
                                     pendingAutoPasteTargetWindowIdentifier_});
    activeDictationUtterance_.reset();
}

void DictationMenuController::deliverHandedOverResult(std::size_t index,
                                                      const TranscriptionJobResult& result)
{
    HandedOverUtterance handed = std::move(handedOverUtterances_[index]);
    handedOverUtterances_.erase(handedOverUtterances_.begin() + static_cast<std::ptrdiff_t>(index));

    const bool newerCaptureHoldsDisplay =
        menuState_.recordingState == DictationRecordingState::recording ||
        isTranscriptionInProgress_ || activeDictationUtterance_.has_value();
    if (!newerCaptureHoldsDisplay) {
        // The newer capture is over: this result ends like any other.
        activeDictationUtterance_ = handed.utterance;
        pendingAutoPasteTargetAppIdentifier_ = handed.autoPasteTargetAppIdentifier;
        pendingAutoPasteTargetWindowIdentifier_ = handed.autoPasteTargetWindowIdentifier;
        activeCaptureKind_ = handed.captureKind;
        activeDictationTranslationMode_ = handed.translationMode;
        isTranscriptionInProgress_ = true;
        processTranscriptionJobResult(result);
        return;
    }

    // The earlier utterance takes the active place for the length of its delivery, so that
    // it is pasted into its own target and recorded as itself; the newer capture gets its
    // place back untouched afterwards.
    auto current = std::exchange(activeDictationUtterance_, handed.utterance);
    auto currentTarget =
        std::exchange(pendingAutoPasteTargetAppIdentifier_, handed.autoPasteTargetAppIdentifier);
    auto currentTargetWindow = std::exchange(pendingAutoPasteTargetWindowIdentifier_,
                                             handed.autoPasteTargetWindowIdentifier);
    auto currentKind = std::exchange(activeCaptureKind_, handed.captureKind);
    auto currentTranslation =
        std::exchange(activeDictationTranslationMode_, handed.translationMode);
    const bool currentInProgress = isTranscriptionInProgress_;
    isDeliveringHandedOverResult_ = true;
    processTranscriptionJobResult(result);
    isDeliveringHandedOverResult_ = false;
    activeDictationUtterance_ = std::move(current);
    pendingAutoPasteTargetAppIdentifier_ = std::move(currentTarget);
    pendingAutoPasteTargetWindowIdentifier_ = currentTargetWindow;
    activeCaptureKind_ = currentKind;
    activeDictationTranslationMode_ = currentTranslation;
    isTranscriptionInProgress_ = currentInProgress;
}

void DictationMenuController::processTranscriptionJobResult(const TranscriptionJobResult& result)
{
    if (!isDeliveringHandedOverResult_) {
        const QUuid id = result.metadata().utteranceID();
        for (std::size_t index = 0; index < handedOverUtterances_.size(); ++index) {
            if (handedOverUtterances_[index].utterance.id == id) {
                deliverHandedOverResult(index, result);
                return;
            }
        }
    }

    const TranscriptionResultMetadata& metadata = result.metadata();
    TerminalOutcome outcome;
    if (const auto* success = std::get_if<TranscriptionJobResult::Success>(&result.value)) {
        if (TranscriptionContentGuard::isEffectivelyEmpty(success->text))
            outcome = {DictationEventStatus::failure,
                       DictationEventFailureReason::emptyTranscription};
    } else if (const auto* warned =
                   std::get_if<TranscriptionJobResult::SuccessWithWarning>(&result.value)) {
        if (TranscriptionContentGuard::isEffectivelyEmpty(warned->text))
            outcome = {DictationEventStatus::failure,
                       DictationEventFailureReason::emptyTranscription};
        else if (metadata.failureKind() == TranscriptionFailureKind::rewriteWarning)
            outcome = {DictationEventStatus::success,
                       DictationEventFailureReason::rewriteFailedFallback};
    } else {
        outcome = {DictationEventStatus::failure, failureReasonOfFailedJob(metadata.failureKind())};
    }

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
        const auto& failure = std::get<TranscriptionJobResult::Failure>(result.value);
        handleTranscriptionFailure(failure.message, metadata.failureKind(), utteranceID, *completed,
                                   outcome);
    }
}

std::optional<CompletedDictationEvent>
DictationMenuController::applyTerminalMetadata(const TranscriptionResultMetadata& metadata,
                                               DictationEventStatus status,
                                               std::optional<DictationEventFailureReason>)
{
    const QUuid utteranceID = metadata.utteranceID();
    const bool isPending = std::any_of(
        pendingDictationEvents_.begin(), pendingDictationEvents_.end(),
        [&](const PendingDictationEvent& event) { return event.utteranceID == utteranceID; });
    if (!isPending || !activeDictationUtterance_ || activeDictationUtterance_->id != utteranceID) {
        cleanupSupersededUtteranceState(utteranceID);
        return std::nullopt;
    }

    activeDictationUtterance_->telemetrySource = telemetrySourceOf(metadata.source());
    activeDictationUtterance_->telemetryFallback = telemetryFallbackOf(metadata.fallbackTier());
    if (status == DictationEventStatus::success)
        recordActiveUtteranceStage(DictationStage::asrFinal, DictationStageStatus::success,
                                   std::nullopt);
    else
        recordActiveUtteranceStage(DictationStage::asrFinal, DictationStageStatus::failure,
                                   DictationStageReason::asrFailure);

    // The pending event is consumed here; its entry is written once the outcome is final,
    // after delivery, so that a delivery that fails is logged as the failure it is.
    return takeCompletedDictationEvent(utteranceID);
}

void DictationMenuController::handleAcceptedTranscriptionResult(
    const QString& text, const std::optional<QString>& warningMessage,
    std::optional<TranscriptionFailureKind>, const QUuid&,
    const CompletedDictationEvent& completedEvent, const TerminalOutcome& outcome)
{
    setLatestTranscriptionDeliveryReceipt(std::nullopt);
    // A watch of the previous delivery would read a field this one is about to change.
    cancelEditFeedbackObservation();

    if (TranscriptionContentGuard::isEffectivelyEmpty(text)) {
        setLastPasteResult(
            PasteResult{PasteResultStatus::skipped(PasteSkipReason::emptyTranscription),
                        std::nullopt, std::nullopt});
        persistDictationEventLogEntry(completedEvent, outcome);
        dependencies_.transcriptionFailureNotificationPresenter
            ->presentTranscriptionFailureNotification(emptyTranscriptionText);
        captureAnalytics(
            QStringLiteral("dictation_failed"),
            {{QStringLiteral("failure_reason"), QStringLiteral("empty_transcription")}});
        setDictationUXState({DictationUXPhase::failed, emptyTranscriptionText,
                             QStringLiteral("Try Again"), std::nullopt});
        completeTranscriptionLifecycle();
        return;
    }

    std::optional<SmartDeliveryPlan> smartPlan;
    if (!delivery_.deliverTranscript(text, warningMessage, smartPlan)) {
        handleClipboardCopyFailure(text, completedEvent);
        completeTranscriptionLifecycle();
        return;
    }
    if (undeliveredTranscriptionText_) {
        undeliveredTranscriptionText_.reset();
        emit deliveryChanged();
    }

    if (activeDictationUtterance_)
        recordActiveUtteranceStage(DictationStage::insertionCompleted,
                                   delivery_.insertionStageStatus(),
                                   delivery_.insertionStageReason());
    const std::optional<QUuid> eventID = persistDictationEventLogEntry(completedEvent, outcome);
    if (smartPlan && (smartPlan->plan.kind == SmartInsertionPlan::Kind::replaceSelection ||
                      smartPlan->plan.kind == SmartInsertionPlan::Kind::commandV))
        beginEditFeedbackObservation(smartPlan->plan.text, smartPlan->capturedTarget,
                                     latestTranscriptionDeliveryReceipt_, eventID);

    // A translation is kept as a session beside meetings and notes, while its live text
    // still exists.
    bool sessionSaved = false;
    const bool keptAsSession =
        persistLiveTranslationSessionIfNeeded(text, completedEvent, &sessionSaved).has_value();
    // A translation whose session could not be saved says so, not "saved to Sessions".
    const QString completedText =
        keptAsSession && sessionSaved
            ? (warningMessage ? translationCompletedWithWarningText : translationCompletedText)
            : (warningMessage || keptAsSession ? transcriptionCompletedWithWarningText : transcriptionCompletedText);
    setDictationUXState({DictationUXPhase::done, completedText, std::nullopt, std::nullopt});

    captureAnalytics(QStringLiteral("dictation_completed"),
                     {{QStringLiteral("mode"), toRawValue(completedEvent.mode)},
                      {QStringLiteral("latency_ms"), completedEvent.latencyMilliseconds}});
    appendTranscriptionHistoryEntryIfNeeded(text, text, completedEvent);
    showTranscriptionResultInWindow(text);
    completeTranscriptionLifecycle();
}

void DictationMenuController::handleClipboardCopyFailure(
    const QString& text, const CompletedDictationEvent& completedEvent)
{
    // Nothing reached the clipboard: the failure is logged and told as such, and the text is
    // kept where the user can still take it from.
    if (activeDictationUtterance_)
        recordActiveUtteranceStage(DictationStage::insertionCompleted,
                                   DictationStageStatus::failure,
                                   DictationStageReason::insertionFailure);
    persistDictationEventLogEntry(
        completedEvent,
        {DictationEventStatus::failure, DictationEventFailureReason::clipboardCopyFailed});

    const bool keptInHistory = appendClipboardHistoryEntryIfNeeded(text);
    undeliveredTranscriptionText_ = text;
    emit deliveryChanged();
    const QString message =
        keptInHistory ? clipboardCopyFailedKeptInHistoryText : clipboardCopyFailedText;
    presentClipboardCopyFailure(message, text);
    captureAnalytics(QStringLiteral("dictation_failed"),
                     {{QStringLiteral("failure_reason"), QStringLiteral("clipboard_copy_failed")}});
    setDictationUXState({DictationUXPhase::failed, message, std::nullopt, std::nullopt});
    appendTranscriptionHistoryEntryIfNeeded(text, text, completedEvent);
    showTranscriptionResultInWindow(text);
}

void DictationMenuController::handleTranscriptionFailure(
    const QString& message, std::optional<TranscriptionFailureKind> kind, const QUuid&,
    const CompletedDictationEvent& completedEvent, const TerminalOutcome& outcome)
{
    persistDictationEventLogEntry(completedEvent, outcome);
    dependencies_.transcriptionFailureNotificationPresenter
        ->presentTranscriptionFailureNotification(message);
    captureAnalytics(
        QStringLiteral("dictation_failed"),
        {{QStringLiteral("failure_reason"), kind ? toRawValue(*kind) : QStringLiteral("unknown")}});
    if (failureIsFixedInSettings(kind))
        setDictationUXState({DictationUXPhase::failed, message, QStringLiteral("Open Settings"),
                             ReadyCheckAction::openAppSettings});
    else
        setDictationUXState(
            {DictationUXPhase::failed, message, QStringLiteral("Try Again"), std::nullopt});
    completeTranscriptionLifecycle();
}

void DictationMenuController::completeTranscriptionLifecycle()
{
    pendingAutoPasteTargetAppIdentifier_.reset();
    pendingAutoPasteTargetWindowIdentifier_.reset();
    if (activeDictationUtterance_)
        cleanupSupersededUtteranceState(activeDictationUtterance_->id);
    activeDictationUtterance_.reset();
    captureTranscriptionMemorySample();
    memoryFootprint_.setActiveTranscriptionPeakMemoryFootprintBytes(std::nullopt);
    refreshIdleMemoryFootprint();
    if (isDeliveringHandedOverResult_)
        return; // the window, Escape and the status line belong to the newer capture
    isTranscriptionInProgress_ = false;
    activeCaptureKind_.reset();
    activeDictationTranslationMode_ = LiveTranslationMode{};
    clearLiveTranslationPreview();
    restoreTranslationDictationRuntimeIfNeeded();
    if (unloadModelWhenIdle_ && menuState_.recordingState != DictationRecordingState::recording)
        unloadWarmedModelIfNeeded();
    refreshRecordingWindow();
    registerCancelHotkeyIfNeeded();
    if (dictationUXState_.phase == DictationUXPhase::ready ||
        dictationUXState_.phase == DictationUXPhase::recording ||
        dictationUXState_.phase == DictationUXPhase::transcribing)
        refreshDictationUXStateForAvailability();
    // The transcription is over even where the status line keeps its text (the tray icon
    // follows this).
    emit statusChanged();
}

void DictationMenuController::showTranscriptionResultInWindow(const QString& text)
{
    const RecordingWindowStyle style = effectiveRecordingWindowStyle();
    if (style != RecordingWindowStyle::classic || isRecordingWindowDismissedByEscape_ ||
        isDeliveringHandedOverResult_)
        return;
    isShowingTranscriptionResult_ = true;
    transcriptionResultDismissTimer_->stop();
    dependencies_.recordingWindowPresenter->showTranscriptionResult(text, style);
    registerCancelHotkeyIfNeeded();
    // A later result restarts the wait, so an earlier dismissal never hides a newer text.
    transcriptionResultDismissTimer_->start(dependencies_.transcriptionResultDisplayDuration);
    emit resultDisplayChanged();
}

void DictationMenuController::clearTranscriptionResultDisplay()
{
    const bool wasShowing = isShowingTranscriptionResult_;
    isShowingTranscriptionResult_ = false;
    if (transcriptionResultDismissTimer_)
        transcriptionResultDismissTimer_->stop();
    registerCancelHotkeyIfNeeded();
    if (wasShowing)
        emit resultDisplayChanged();
}

void DictationMenuController::presentClipboardCopyFailure(const QString& message,
                                                          const QString& text)
{
    QPointer<DictationMenuController> self(this);
    dependencies_.transcriptionFailureNotificationPresenter
        ->presentClipboardCopyFailureNotification(message, [self, text] {
            if (self)
                self->copyTranscriptionToClipboardAgain(text);
        });
}

bool DictationMenuController::copyTranscriptionToClipboardAgain(const QString& text)
{
    if (!dependencies_.transcriptionOutputHandler->copyToClipboard(text)) {
        presentClipboardCopyFailure(clipboardCopyFailedText, text);
        return false;
    }
    if (undeliveredTranscriptionText_ == text) {
        undeliveredTranscriptionText_.reset();
        emit deliveryChanged();
    }
    return true;
}

bool DictationMenuController::copyUndeliveredTranscriptionToClipboard()
{
    if (!undeliveredTranscriptionText_ ||
        !dependencies_.transcriptionOutputHandler->copyToClipboard(*undeliveredTranscriptionText_))
        return false;
    undeliveredTranscriptionText_.reset();
    emit deliveryChanged();
    return true;
}

void DictationMenuController::captureAnalytics(const QString& event, const QVariantMap& properties)
{
    dependencies_.analyticsTracker->capture(event, properties);
}

} // namespace rezuror
