// The realtime gateway's part of a dictation: the decision taken at the press, the mirror of
// the utterance's audio to the gateway session, and the end of an utterance whose text the
// gateway owns.
#include "dictation/DictationGatewayRuntime.h"

#include "dictation/DictationMenuController.h"

#include "delivery/AccessibilityDependentSettingsModel.h"
#include "delivery/AppContextProviding.h"
#include "delivery/SmartInsertionCoordinator.h"
#include "dictation/DictationV2ShadowOperationQueue.h"
#include "dictation/DictationV2ShadowRelay.h"
#include "dictation/ShadowAudioCapture.h"
#include "dictation/ShadowValidationLoggerBridge.h"
#include "gateway/DictationRealtimeSettingsStoring.h"
#include "gateway/DictationV2ShadowSession.h"
#include "transcription/TranscriptionContentGuard.h"

namespace rezuror {

namespace {

// Canonically equivalent texts count as equal.
bool sameText(const QString& left, const QString& right)
{
    // Both sides are brought to NFC, so "é" as one code point equals "e" followed by a combining
    // accent. Case and surrounding whitespace still count, which is why validGatewayTranscript
    // trims before it compares.
    return left.normalized(QString::NormalizationForm_C) ==
           right.normalized(QString::NormalizationForm_C);
}

} // namespace

// Wires the path from the inside out: registry and logger bridge first, then the relay that drives
// the session, then the queue that feeds the relay. The callbacks hold the registry and the bridge
// as shared pointers of their own, but the coordinator as a raw pointer, so it has to outlive the
// relay and the queue.
void DictationGatewayRuntime::makeShadowValidationPath()
{
    shadowAudioCaptureRegistry_ = std::make_shared<ShadowAudioCaptureRegistry>();
    shadowValidationLoggerBridge_ = std::make_shared<ShadowValidationLoggerBridge>(
        *controller_.dependencies_.observabilitySignalLogger, &controller_,
        [this] { controller_.publishObservabilitySignalEvents(); });

    const auto registry = shadowAudioCaptureRegistry_;
    const auto bridge = shadowValidationLoggerBridge_;
    // The relay and the queue both get this callback, so whichever of them sees a stage reports it
    // to the bridge and, if need be, ends the capture in the same way.
    auto reportValidation = [registry, bridge](const QUuid& id, ShadowValidationStage stage,
                                               std::optional<qint64> count) {
        bridge->report(id, stage, count);
        // Anything but a successful prepare means the utterance sends no more audio.
        if (stage != ShadowValidationStage::prepareSuccess)
            registry->release(id);
    };
    RealtimeDictationCoordinator* coordinator =
        controller_.dependencies_.realtimeDictationCoordinator;
    auto reportTerminal =
        [coordinator](const QUuid& id,
                      const DictationV2ShadowSession::Outcome<DictationV2ShadowResult>& outcome) {
            // A result settles the utterance it names itself.
            coordinator->resolve(id, outcome);
        };
    std::shared_ptr<DictationV2ShadowSession> session =
        controller_.dependencies_.dictationV2ShadowSession;
    // Without a configured session a no-op one takes its place, so the relay is constructed with a
    // session in either case.
    if (!session)
        session = std::make_shared<NoOpDictationV2ShadowSession>();
    shadowRelay_ =
        std::make_shared<DictationV2ShadowRelay>(session, reportValidation, reportTerminal);
    shadowOperationQueue_ = std::make_shared<DictationV2ShadowOperationQueue>(
        shadowRelay_, reportValidation,
        [coordinator](const QUuid& id) { coordinator->resolveFailure(id); });
}

// Taken once per utterance: the later steps look at the snapshot's flag and not at the settings,
// so a setting changed while the user speaks does not leave an utterance half mirrored.
DictationV2StartSnapshot
DictationMenuController::captureDictationV2StartSnapshot(ActiveCaptureKind kind) const
{
    if (!dependencies_.realtimeSettingsStore)
        return DictationV2StartSnapshot::disabled();
    const DictationRealtimeSettings settings =
        dependencies_.realtimeSettingsStore->loadDictationRealtimeSettings();
    // Both switches are needed. With either one off, or without a settings store, the snapshot is
    // disabled and setup, prepare and terminal all return at once for this utterance.
    if (!settings.isRealtimeGatewayOn() || !settings.isContextSnapshotV2On())
        return DictationV2StartSnapshot::disabled();

    DictationV2StartSnapshot snapshot;
    snapshot.isEnabled = true;
    // A missing settings model counts as context turned off.
    const bool isContextEnabled =
        dependencies_.accessibilityDependentSettingsModel &&
        dependencies_.accessibilityDependentSettingsModel->effectiveSettings().isContextEnabled;
    if (isContextEnabled) {
        if (dependencies_.appContextProvider)
            snapshot.appContext = dependencies_.appContextProvider->captureSnapshot();
    } else {
        // An empty context carries no application identifier, so the glossary lookup below falls
        // through to the foreground application.
        snapshot.appContext = AppContextSnapshotV1{};
    }
    // The glossary follows the application dictated into; that name is not put into the
    // context when the context does not carry it.
    const std::optional<QString> glossaryApplication =
        snapshot.appContext && snapshot.appContext->appIdentifier
            ? snapshot.appContext->appIdentifier
            : start_.currentForegroundAppIdentifier();
    snapshot.glossary = GlossaryDocumentV1::withTerms(effectiveGlossaryTerms(glossaryApplication));
    // Other capture kinds are still mirrored while the snapshot is enabled, but the gateway owns
    // the text of a dictation alone, and of that only with server formatting on.
    snapshot.isAuthoritativeGateway =
        kind == ActiveCaptureKind::dictation && settings.isServerFormattingOn();
    return snapshot;
}

// Needs the utterance's snapshot to be in place, since its flag decides whether there is a capture
// at all. The utterance and the registry share the one capture, and the registry finds it by the
// utterance's id when it is released.
void DictationGatewayRuntime::setUpShadowAudioCapture(ActiveDictationUtterance& utterance)
{
    if (!utterance.shadowSnapshot.isEnabled)
        return;
    utterance.shadowAudioCapture = std::make_shared<ShadowAudioCapture>(utterance.id);
    shadowAudioCaptureRegistry_->store(utterance.shadowAudioCapture);
}

void DictationGatewayRuntime::enqueueShadowPrepare(const ActiveDictationUtterance& utterance)
{
    if (!utterance.shadowSnapshot.isEnabled)
        return;
    // A refused prepare leaves no session to take the audio, so the capture is let go at once and
    // not kept until the utterance ends.
    if (!shadowOperationQueue_->enqueuePrepare(utterance.id, utterance.shadowSnapshot.appContext,
                                               utterance.shadowSnapshot.glossary))
        shadowAudioCaptureRegistry_->release(utterance.id);
}

// Ends the mirror of an utterance: flush asks for what was said to be completed, the other way
// drops it and reports the cancellation as a validation stage.
void DictationGatewayRuntime::sendShadowTerminal(const ActiveDictationUtterance& utterance,
                                                 bool flush)
{
    if (!utterance.shadowSnapshot.isEnabled)
        return;
    if (flush) {
        shadowOperationQueue_->enqueueTerminal(
            DictationV2ShadowOperationQueue::Operation::flush(utterance.id));
    } else {
        shadowOperationQueue_->reportValidation(utterance.id, ShadowValidationStage::cancelled);
        shadowOperationQueue_->enqueueTerminal(
            DictationV2ShadowOperationQueue::Operation::cancel(utterance.id));
    }
    // Both ways end here, as no audio may follow a terminal operation. The registry gives up its
    // entry; the utterance still holds its own pointer to the capture.
    shadowAudioCaptureRegistry_->release(utterance.id);
}

void DictationGatewayRuntime::startGatewayFinalization(double inputDuration,
                                                       const ActiveDictationUtterance& utterance,
                                                       const std::optional<QString>& recordingURL)
{
    // The record exists before the coordinator is armed: a failure it already knows of is
    // reported at once and must find it.
    pendingFinalizations_.insert_or_assign(
        utterance.id, PendingGatewayFinalization{inputDuration, utterance, recordingURL});
    // The coordinator is armed before the flush is queued, so an answer to that flush cannot come
    // before anyone waits for it.
    controller_.dependencies_.realtimeDictationCoordinator->begin(utterance.id);
    sendShadowTerminal(utterance, true);
}

// Run when a new start leaves earlier finalizations unanswered. The active utterance is
// transcribed from its recording if it has one, the others are dropped with their recordings. With
// A and B pending and B active and recorded, B gets a transcription job, while A loses its state,
// its queued operations and its file.
void DictationGatewayRuntime::supersedePendingGatewayFinalizations()
{
    // No terminal may arrive any more for an utterance a new start leaves behind.
    controller_.dependencies_.realtimeDictationCoordinator->cancelAll();
    std::map<QUuid, PendingGatewayFinalization> superseded;
    // The map is emptied before the loop, so a terminal that still turns up finds no record, and
    // nothing called from the loop can change the map being walked.
    superseded.swap(pendingFinalizations_);
    for (const auto& [id, pending] : superseded) {
        // The words are in the recording: it is transcribed instead of the gateway's answer,
        // and the text is delivered in its turn, as a back-to-back dictation's is.
        if (pending.recordingURL && controller_.activeDictationUtterance_ &&
            controller_.activeDictationUtterance_->id == id) {
            scheduleGatewayFallback(pending);
            continue;
        }
        controller_.stop_.cleanupSupersededUtteranceState(id);
        shadowOperationQueue_->cancelUtterance(id);
        DictationMenuController::removeRecordingIfNeeded(pending.recordingURL);
    }
}

// Turns the gateway's answer into one transcription job, either with the gateway's text or with
// the recording as the source. A failure, a result that names another utterance and a text that
// does not pass validation all end in the fallback.
void DictationMenuController::resolveGatewayTerminal(
    const RealtimeDictationCoordinator::Terminal& terminal, const QUuid& utteranceID)
{
    const auto found = gateway_.pendingFinalizations_.find(utteranceID);
    // Superseded, abandoned or already resolved.
    if (found == gateway_.pendingFinalizations_.end())
        return;
    // Copied before the erase, which destroys the record. Erasing before anything is scheduled
    // means a second terminal for the same id returns above and cannot deliver the text twice.
    const PendingGatewayFinalization pending = found->second;
    gateway_.pendingFinalizations_.erase(found);

    if (terminal.kind == RealtimeDictationCoordinator::Terminal::Kind::result &&
        terminal.shadowResult && terminal.shadowResult->utteranceID == utteranceID) {
        const DictationV2ShadowResult& result = *terminal.shadowResult;
        if (const std::optional<QString> text = validGatewayTranscript(result)) {
            // Delivery reads the recommendation; only an opted-in active utterance keeps one.
            recordSmartInsertionTerminalDisposition(utteranceID, result.insertionRecommendation);
            // The job receives the finished text here, where the fallback passes none and sets the
            // last argument to true.
            stop_.scheduleTranscriptionJob(pending.inputDuration, pending.utterance,
                                           pending.recordingURL, *text, result.resultSource, false);
            return;
        }
    }
    // Reached by every answer that did not yield a usable text.
    gateway_.scheduleGatewayFallback(pending);
}

void DictationGatewayRuntime::scheduleGatewayFallback(const PendingGatewayFinalization& pending)
{
    // The user's words are not lost with the gateway: the recording is transcribed instead.
    shadowOperationQueue_->cancelUtterance(pending.utterance.id);
    // No text is passed, so the job has to get it from the recording. The gateway's operations for
    // this utterance were cancelled first, so the two do not run side by side.
    controller_.stop_.scheduleTranscriptionJob(pending.inputDuration, pending.utterance,
                                               pending.recordingURL, std::nullopt,
                                               TranscriptionResultSource::realtime, true);
}

// Accepts a result only if its fields agree with each other, and returns the trimmed text to
// deliver. No value sends the caller to the fallback.
std::optional<QString>
DictationMenuController::validGatewayTranscript(const DictationV2ShadowResult& result)
{
    const QString raw = result.rawTranscript.trimmed();
    if (TranscriptionContentGuard::isEffectivelyEmpty(raw))
        return std::nullopt;
    const QString transcript = result.transcript.trimmed();
    switch (result.resultSource) {
    case TranscriptionResultSource::serverASRLocalFormat:
        // Here the transcript has to be the raw text itself: raw " hello " with transcript "hello"
        // gives "hello", while transcript "Hello." gives no value.
        return sameText(transcript, raw) ? std::optional<QString>(raw) : std::nullopt;
    case TranscriptionResultSource::serverFormatted: {
        if (!result.formattedTranscript)
            return std::nullopt;
        const QString formatted = result.formattedTranscript->trimmed();
        // Here the transcript has to match the formatted text, not the raw one: raw "hello there"
        // with "Hello there." in both other fields gives "Hello there.". A formatted text that is
        // missing or effectively empty is refused even though raw has words.
        if (TranscriptionContentGuard::isEffectivelyEmpty(formatted) ||
            !sameText(transcript, formatted))
            return std::nullopt;
        return formatted;
    }
    default:
        // A result from any other source is not taken as the gateway's text.
        return std::nullopt;
    }
}

std::size_t DictationMenuController::pendingGatewayFinalizationCount() const
{
    // Utterances still waiting for their terminal; one leaves the map when it is resolved or
    // superseded.
    return gateway_.pendingFinalizations_.size();
}

} // namespace rezuror
