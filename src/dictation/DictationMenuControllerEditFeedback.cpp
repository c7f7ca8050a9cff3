// The watch of an inserted text after a smart delivery: one read of the field a moment
// later, off the GUI thread; an observed correction is classified into the dictation's
// event-log entry, may teach the glossary one word of that application, and is reported
// in analytics without any text.
#include "dictation/DictationMenuController.h"

#include "delivery/EditFeedbackCandidateExtractor.h"
#include "refinement/GlossaryTermsStoring.h"
#include "storage/DictationEventLog.h"

#include <QPointer>

#include <algorithm>

namespace rezuror {

namespace {

// Added to the current time to form the request's expiry, so it covers the thread's start as well
// as the observer's work.
constexpr auto observationLifetime = std::chrono::seconds(3);

} // namespace

// Checks each precondition first and returns silently if one fails, then copies all that the watch
// needs into a request and hands it to a worker thread. The result returns through the event loop
// to handleEditFeedbackObservation().
void DictationMenuController::beginEditFeedbackObservation(
    const QString& insertedText, const std::optional<SmartInsertionTargetSnapshot>& capturedTarget,
    const std::optional<TranscriptionDeliveryReceipt>& receipt, const std::optional<QUuid>& eventID)
{
    if (!editFeedbackLearningEnabled_ || !dependencies_.editFeedbackObserver)
        return;
    // Only a completed delivery by selection replacement or by the paste command is watched; a
    // missing receipt or any other strategy ends here.
    if (!receipt || receipt->status != TranscriptionDeliveryStatus::completed ||
        (receipt->strategy != TranscriptionDeliveryStrategy::selectionReplacement &&
         receipt->strategy != TranscriptionDeliveryStrategy::commandV))
        return;
    // Counts UTF-16 units, as QString does. A text of exactly the maximum length is accepted, a
    // longer one is not watched at all.
    if (insertedText.size() > EditFeedbackObservationRequest::maximumInsertedLength)
        return;
    if (!capturedTarget ||
        capturedTarget->classification != SmartInsertionTargetClassification::text)
        return;
    if (!capturedTarget->identity || !capturedTarget->identity->isComplete())
        return;
    // A fingerprint over zero bytes is treated like a missing one.
    if (!capturedTarget->documentFingerprint ||
        capturedTarget->documentFingerprint->utf8ByteCount < 1)
        return;
    const std::optional<SmartInsertionSelectionRange>& range = capturedTarget->selectionRange;
    // Location 0 with length 0, a caret at the start of the field, is valid; only negative numbers
    // are refused.
    if (!range || range->location < 0 || range->length < 0)
        return;

    EditFeedbackObservationRequest request;
    request.id = QUuid::createUuid();
    request.insertedText = EditFeedbackObservationRequest::boundedText(insertedText);
    // The inserted text begins where the old selection began. With a selection at 12 of length 4
    // and a 9-unit text, the request holds start 12 and expected length 9; the old length of 4 is
    // not passed on.
    request.insertedRangeStart = range->location;
    request.expectedLength = std::clamp<qint64>(
        request.insertedText.size(), 0, EditFeedbackObservationRequest::maximumInsertedLength);
    request.targetIdentity = *capturedTarget->identity;
    request.appIdentifier = capturedTarget->identity->applicationIdentifier.trimmed();
    request.fingerprint =
        SmartInsertionSelectedTextFingerprint::bounded(request.insertedText, 4096);
    request.documentFingerprint = *capturedTarget->documentFingerprint;
    request.expiry = SmartInsertionClock::now() + observationLifetime;

    // Remembers which watch this is. cancelEditFeedbackObservation() raises the counter, so a
    // result carrying an older number can be recognised later.
    const std::uint64_t generation = glossary_.editFeedbackObservationGeneration_;
    const QString applicationIdentifier = capturedTarget->identity->applicationIdentifier;
    // A plain pointer is captured, so the observer has to outlive the worker thread.
    EditFeedbackObserving* observer = dependencies_.editFeedbackObserver;
    QPointer<DictationMenuController> self(this);
    // The wait and the read block: they run on a thread of their own, and the result comes
    // back to this thread. Callers cancel an earlier watch first; one still here is stopped
    // too, so that no thread outlives its handle.
    if (glossary_.editFeedbackObservationTask_) {
        // Resetting the handle joins the thread, so the stop request goes first; this call may
        // still wait until the observer returns.
        glossary_.editFeedbackObservationTask_->request_stop();
        glossary_.editFeedbackObservationTask_.reset();
    }
    // The data is captured by value, so the worker does not depend on the caller's references,
    // which may be gone by the time it runs.
    glossary_.editFeedbackObservationTask_ =
        std::make_unique<std::jthread>([self, observer, request, generation, insertedText,
                                        applicationIdentifier, eventID](std::stop_token stopToken) {
            const EditFeedbackObservationResult result = observer->observe(request, stopToken);
            // Read after the observer returns, so a stop that arrives during the read also counts.
            const bool cancelled = stopToken.stop_requested();
            QMetaObject::invokeMethod(
                self.data(),
                [self, result, cancelled, generation, insertedText, applicationIdentifier,
                 eventID] {
                    if (!self)
                        return;
                    // If a watch starts at generation 7 and a cancel raises it to 8, the queued
                    // result still carries 7 and is dropped.
                    const bool current =
                        self->glossary_.editFeedbackObservationGeneration_ == generation;
                    if (!cancelled && self->editFeedbackLearningEnabled_ && current)
                        self->handleEditFeedbackObservation(result, insertedText,
                                                            applicationIdentifier, eventID);
                    // Compared a second time because handling the result emits signals, and a slot
                    // may cancel this watch and begin another. Without the check, the reset would
                    // throw away the new watch's thread.
                    if (current && self->glossary_.editFeedbackObservationGeneration_ == generation)
                        self->glossary_.editFeedbackObservationTask_.reset();
                },
                Qt::QueuedConnection);
        });
}

void DictationMenuController::handleEditFeedbackObservation(
    const EditFeedbackObservationResult& result, const QString& original,
    const QString& appIdentifier, const std::optional<QUuid>& eventID)
{
    if (!editFeedbackLearningEnabled_)
        return;
    // Without a correction nothing is classified or learned; the observer's stop reason is
    // recorded as the explanation.
    if (!result.correction) {
        glossary_.captureEditFeedbackLearning(QStringLiteral("none"), QStringLiteral("rejected"), 0,
                                              toRawValue(result.stopReason));
        return;
    }
    const QString& corrected = *result.correction;
    const EditFeedbackEditClassification classification =
        EditFeedbackAnalyzer::classify(original, corrected);
    // Done before the glossary step, so the event log is updated even when no word can be learned
    // from the edit.
    applyAutomaticEditFeedbackClassification(classification, eventID);

    const std::optional<EditFeedbackLearningCandidate> candidate =
        EditFeedbackCandidateExtractor::extract(original, corrected, appIdentifier);
    if (!candidate || !glossary_.glossaryLearningStore()) {
        glossary_.captureEditFeedbackLearning(classification.analyticsName(),
                                              QStringLiteral("rejected"), 0,
                                              QStringLiteral("observed"));
        return;
    }
    const EditFeedbackLearningResult learned = EditFeedbackLearner::apply(
        *candidate, {2, learnedGlossaryEntries_}, glossaryTerms_, QDateTime::currentDateTimeUtc());
    // The learner returns its entries in a document; this call is what hands them to the glossary.
    glossary_.publishAndStoreLearnedEntries(learned.document.entries);
    // Finds the learned word for the evidence count. The application must match exactly but letter
    // case in the word is ignored, so "Qt" finds "qt" within the same application only. If no
    // entry matches, the count sent is 0.
    const auto entry = std::find_if(
        learned.document.entries.begin(), learned.document.entries.end(), [&](const auto& e) {
            return e.appIdentifier == appIdentifier &&
                   e.value.compare(candidate->value, Qt::CaseInsensitive) == 0;
        });
    glossary_.captureEditFeedbackLearning(
        classification.analyticsName(), toRawValue(learned.outcome),
        entry == learned.document.entries.end() ? 0 : entry->evidenceCount,
        QStringLiteral("observed"));
}

void DictationMenuController::applyAutomaticEditFeedbackClassification(
    const EditFeedbackEditClassification& classification, const std::optional<QUuid>& eventID)
{
    if (!eventID)
        return;
    using Kind = EditFeedbackEditClassification::Kind;
    // The two flags stand for a major correction and for no edit; any other kind sends false for
    // both. The change signal follows only when the log returns true.
    if (dependencies_.dictationEventLog->applyAutomaticEditFeedbackClassification(
            *eventID, classification.kind == Kind::majorCorrection,
            classification.kind == Kind::noEdit))
        emit dictationEventLogChanged();
}

void DictationMenuController::cancelEditFeedbackObservation()
{
    // Raised even when no thread is held, so a result already waiting in the event loop becomes
    // outdated too.
    ++glossary_.editFeedbackObservationGeneration_;
    if (glossary_.editFeedbackObservationTask_) {
        // Stopping ends the wait at once; a read already running ends within its budget.
        glossary_.editFeedbackObservationTask_->request_stop();
        glossary_.editFeedbackObservationTask_.reset();
    }
}

bool DictationMenuController::isEditFeedbackObservationRunning() const
{
    // The handle is kept until the queued result has been handled, so this can still be true
    // shortly after the read itself has ended.
    return glossary_.editFeedbackObservationTask_ != nullptr;
}

} // namespace rezuror
