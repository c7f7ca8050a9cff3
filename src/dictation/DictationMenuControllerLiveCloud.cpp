// Live cloud transcription while the user speaks: one live stream per utterance to a
// streaming provider, its interim text shown in the recording window, and at the stop the
// race of its final text against the deadline. A stream that fails in any way costs only the
// live text: the utterance then goes to a job on its recording, which is kept for that.
#include "dictation/DictationLiveCloudRuntime.h"

#include "dictation/DictationMenuController.h"

#include "dictation/ControllerTaskPosting.h"
#include "storage/ObservabilitySignalLogging.h"
#include "transcription/TranscriptionContentGuard.h"

#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace rezuror {

namespace {

// Only a pipeline error says what went wrong. For any other alternative held by the failure,
// get_if gives null and the general asrFailure is reported.
DictationStageReason realtimeFailureReason(const LiveTranscriptionFailure& error)
{
    const auto* pipeline = std::get_if<LivePipelineError>(&error);
    if (!pipeline)
        return DictationStageReason::asrFailure;
    switch (pipeline->kind) {
    case LivePipelineError::Kind::bufferCapacityExceeded:
        return DictationStageReason::audioBackpressure;
    case LivePipelineError::Kind::audioConversionFailed:
        return DictationStageReason::audioConversionFailure;
    case LivePipelineError::Kind::cancelled:
        return DictationStageReason::cancelled;
    // These two kinds have no reason of their own and leave the switch for the general one. With
    // no default label, a compiler that warns about unhandled enumerators can point here when a
    // kind is added.
    case LivePipelineError::Kind::unsupportedProvider:
    case LivePipelineError::Kind::sessionStartFailed:
        break;
    }
    return DictationStageReason::asrFailure;
}

// Updates arriving at 0, 200 and 400 ms keep restarting the timer, so only the third is shown, at
// about 700 ms.
constexpr std::chrono::milliseconds liveTranscriptionDisplayDebounceDuration{300};

} // namespace

// Decides which side of the race may resolve an utterance: the first successful caller gets true,
// and later ones get false. The finalizing task passes true and so must also be in time; the
// deadline timer passes false. Because the clock is read first, time spent waiting for the lock
// does not make a caller late.
bool RealtimeFinalizationArbiter::claim(bool onlyUpToCutoff)
{
    // The clock is read before the lock is taken.
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard guard(lock);
    // A late claim is refused without setting isClaimed, so the deadline can still win afterwards.
    // The comparison is strict: a time exactly equal to the cutoff still counts as in time.
    if (isClaimed || (onlyUpToCutoff && now > cutoff))
        return false;
    isClaimed = true;
    return true;
}

// The pool is a child of the controller and is destroyed with it. Tasks beyond the six running
// ones queue up, so a finalization or a release may first have to wait for a free thread.
DictationLiveCloudRuntime::DictationLiveCloudRuntime(DictationMenuController& controller)
    : controller_(controller), tasks_(new QThreadPool(&controller))
{
    // Each task mostly waits on a stream; a few are enough for overlapping utterances.
    tasks_->setMaxThreadCount(6);
}

// Cancels come before the wait because tasks may be sitting in waitUntilReady() or finalize().
// waitForDone() is called without a timeout and blocks the caller until the running and queued
// tasks have ended.
void DictationLiveCloudRuntime::cancelStreamsAndWait()
{
    if (pipeline_)
        pipeline_->cancel();
    for (const auto& [id, pending] : pendingFinalizations_)
        pending.pipeline->cancel();
    tasks_->waitForDone();
}

// Returns null whenever the utterance should record without a live stream. The eligibility checks
// come before the utterance is marked, so an ineligible one is not counted as an attempt at
// realtime.
std::shared_ptr<LiveCloudTranscribing>
DictationMenuController::makeLiveCloudTranscriptionPipelineIfEligible(const QUuid& utteranceID)
{
    if (!dependencies_.liveCloudTranscriptionPipelineFactory)
        return nullptr;
    // A capture that translates streams only when its live-translation preview can be
    // shown, and then in the preview's source language.
    const LiveTranslationMode translationMode =
        activeCaptureKind_ == ActiveCaptureKind::meeting       ? liveTranslationMode_
        : activeCaptureKind_ == ActiveCaptureKind::translation ? activeDictationTranslationMode_
                                                               : LiveTranslationMode::disabled();
    if (translationMode.isEnabled && !shouldShowLiveTranslationPreview())
        return nullptr;
    // Each mode has its own switch for the cloud: cloud mode follows cloudSTTEnabled_, notes mode
    // follows the notes backend, and offline leaves this false whatever those settings say.
    bool cloudRequested = false;
    switch (processingMode_) {
    case DictationProcessingMode::offline:
        break;
    case DictationProcessingMode::cloud:
        cloudRequested = cloudSTTEnabled_;
        break;
    case DictationProcessingMode::notes:
        cloudRequested = notesTranscriptionBackend_ == NotesTranscriptionBackend::cloud;
        break;
    }
    // The flag alone is not enough: the key is dereferenced in the factory call below, so the
    // optional must hold a value too.
    if (!cloudRequested || !hasProviderAPIKey_ || !processing_.providerAPIKey_)
        return nullptr;
    if (cloudSTTProvider_ != CloudSTTProvider::deepgram &&
        cloudSTTProvider_ != CloudSTTProvider::openAI)
        return nullptr;
    // Marked before the factory runs, so an attempt that fails to produce a pipeline counts as
    // well. The id check keeps the mark off a different utterance that is active.
    if (activeDictationUtterance_ && activeDictationUtterance_->id == utteranceID)
        activeDictationUtterance_->hasAttemptedRealtime = true;

    // The pipeline may hold this callback longer than the controller lives; a QPointer turns null
    // when its object is destroyed, where a raw pointer would dangle.
    const QPointer<DictationMenuController> self(this);
    auto onUpdate = [self, utteranceID](const LiveTranscriptionUpdate& update) {
        postToController(self, [utteranceID, update](DictationMenuController& controller) {
            // Updates of an earlier utterance, or after the recording stopped, show nothing.
            if (controller.menuState_.recordingState != DictationRecordingState::recording ||
                !controller.activeDictationUtterance_ ||
                controller.activeDictationUtterance_->id != utteranceID)
                return;
            controller.handleLiveTranscriptionPreview(update);
        });
    };
    // Without translation the dictation language is sent. With it, the preview's source language
    // replaces that, and an automatic source becomes nullopt, so no language code is passed at
    // all.
    std::optional<QString> sourceLanguageCode = languageCode(dictationLanguage_);
    if (translationMode.isEnabled)
        sourceLanguageCode = translationMode.sourceLanguage == LiveTranslationLanguage::automatic
                                 ? std::nullopt
                                 : std::optional<QString>(localeCode(translationMode.sourceLanguage));
    // The result has two layers: it may hold no value, or hold a null pointer. Both count as a
    // failed start, hence the double test below.
    auto made = dependencies_.liveCloudTranscriptionPipelineFactory(
        cloudSTTProvider_, cloudSTTModel_, *processing_.providerAPIKey_, sourceLanguageCode,
        glossaryTerms_, std::move(onUpdate));
    if (made && *made)
        return *made;
    // Not shown to the user: the utterance records on and its recording is transcribed.
    if (activeDictationUtterance_ && activeDictationUtterance_->id == utteranceID)
        liveCloud_.recordLiveStreamStage(*activeDictationUtterance_, DictationStage::socketReady,
                                         std::nullopt, DictationStageStatus::failure,
                                         DictationStageReason::socketFailure);
    return nullptr;
}

// The blocking wait runs on a pool thread, and its outcome is posted back to the controller before
// any state is touched. The utterance is captured by value because the active one may have changed
// by then.
void DictationLiveCloudRuntime::observeLiveCloudPipelineReadiness(
    const std::shared_ptr<LiveCloudTranscribing>& pipeline,
    const ActiveDictationUtterance& utterance)
{
    const QPointer<DictationMenuController> self(&controller_);
    // The pipeline bounds the wait by its session's connection deadline.
    tasks_->start([self, pipeline, utterance] {
        const bool ready = pipeline->waitUntilReady().has_value();
        postToController(self, [pipeline, utterance, ready](DictationMenuController& controller) {
            // The answer may be stale. A changed utterance, or a pipeline id cleared by
            // dropLiveCloudTranscriptionPipeline(), means this stream is no longer the current one
            // and must not alter its successor.
            if (!controller.activeDictationUtterance_ ||
                controller.activeDictationUtterance_->id != utterance.id ||
                controller.liveCloud_.pipelineUtteranceID_ != utterance.id)
                return;
            if (ready) {
                controller.dependencies_.observabilitySignalLogger->recordDictationStage(
                    utterance.id, DictationStage::socketReady, utterance.monotonicStart,
                    DictationTelemetrySource::realtime, DictationTelemetryFallback::none,
                    std::nullopt, std::nullopt, std::nullopt, std::nullopt);
                controller.publishObservabilitySignalEvents();
                return;
            }
            // The stream is gone; the capture records on and its stop takes the batch path.
            controller.liveCloud_.pipelineUtteranceID_.reset();
            // Only the member's reference goes here; the captured one keeps the stream alive for
            // the cancel and the buffer counts that follow.
            controller.liveCloud_.pipeline_.reset();
            pipeline->cancel();
            controller.liveCloud_.recordLiveStreamStage(
                utterance, DictationStage::socketReady, pipeline->bufferCounts(),
                DictationStageStatus::failure, DictationStageReason::socketFailure);
            // False, because the stream was already cancelled above; the task only has to let go
            // of the reference.
            controller.liveCloud_.releaseLiveCloudPipelineInBackground(pipeline, false);
        });
    });
}

// An update goes to one display or the other: the translation preview takes it at once, while the
// plain transcript passes through the debounce.
void DictationMenuController::handleLiveTranscriptionPreview(const LiveTranscriptionUpdate& update)
{
    if (shouldShowLiveTranslationPreview()) {
        showLiveTranslationPreview(update);
        return;
    }
    liveCloud_.scheduleLiveTranscriptionDisplay(update.transcript().trimmed());
}

void DictationLiveCloudRuntime::scheduleLiveTranscriptionDisplay(const QString& transcript)
{
    // The timer is created on first use and then reused, so the connection is made only once.
    // Creating it on each update would leave several timers firing.
    if (!displayTimer_) {
        displayTimer_ = new QTimer(&controller_);
        displayTimer_->setSingleShot(true);
        displayTimer_->setTimerType(Qt::PreciseTimer);
        displayTimer_->setInterval(liveTranscriptionDisplayDebounceDuration);
        QObject::connect(displayTimer_, &QTimer::timeout, &controller_, [this] {
            // Checked again at the timeout, since the recording can stop during the 300 ms after
            // the update was accepted.
            if (controller_.menuState_.recordingState != DictationRecordingState::recording)
                return;
            // An empty transcript clears the line instead of showing an empty one.
            std::optional<QString> text;
            if (!pendingDisplayText_.isEmpty())
                text = pendingDisplayText_;
            if (controller_.liveCloudTranscriptionDisplayText_ == text)
                return;
            controller_.liveCloudTranscriptionDisplayText_ = text;
            emit controller_.liveFeedbackChanged();
            controller_.refreshRecordingWindow();
        });
    }
    // A newer update restarts the wait: the text shows once the updates pause.
    pendingDisplayText_ = transcript;
    displayTimer_->start();
}

void DictationLiveCloudRuntime::releaseLiveCloudPipelineInBackground(
    std::shared_ptr<LiveCloudTranscribing> pipeline, bool cancelsStream)
{
    if (!pipeline)
        return;
    // The last reference goes on the worker too: the end of a stream waits for its threads.
    tasks_->start([pipeline = std::move(pipeline), cancelsStream]() mutable {
        // A stream that has finished or was already cancelled is passed with false. The reset
        // drops just this reference; the stream is destroyed here only if no one else still holds
        // it.
        if (cancelsStream)
            pipeline->cancel();
        pipeline.reset();
    });
}

void DictationLiveCloudRuntime::clearLiveCloudTranscriptionDisplayText()
{
    // Stopped before the early return below: even with no text on screen, a waiting timeout could
    // otherwise put the old transcript back after the clear.
    if (displayTimer_)
        displayTimer_->stop();
    if (!controller_.liveCloudTranscriptionDisplayText_)
        return;
    controller_.liveCloudTranscriptionDisplayText_.reset();
    emit controller_.liveFeedbackChanged();
}

// Ends the stream of the current capture and is harmless when there is none. Clearing the id also
// makes a readiness answer still on its way be ignored. Streams already in pendingFinalizations_
// are not touched.
void DictationLiveCloudRuntime::dropLiveCloudTranscriptionPipeline()
{
    releaseLiveCloudPipelineInBackground(std::move(pipeline_), true);
    pipeline_.reset();
    pipelineUtteranceID_.reset();
    clearLiveCloudTranscriptionDisplayText();
}

std::optional<LiveCloudTranscribing::BufferCounts>
DictationLiveCloudRuntime::liveStreamBufferCounts() const
{
    // No value means there is no stream, which differs from a stream whose counts are zero.
    if (!pipeline_)
        return std::nullopt;
    return pipeline_->bufferCounts();
}

void DictationLiveCloudRuntime::recordLiveStreamStage(
    const ActiveDictationUtterance& utterance, DictationStage stage,
    std::optional<LiveCloudTranscribing::BufferCounts> counts,
    std::optional<DictationStageStatus> status, std::optional<DictationStageReason> reason)
{
    // Source and fallback come from the utterance passed in, so they are as current as that copy.
    // Without counts, both count fields are left empty instead of being reported as zero.
    controller_.dependencies_.observabilitySignalLogger->recordDictationStage(
        utterance.id, stage, utterance.monotonicStart, utterance.telemetrySource,
        utterance.telemetryFallback, counts ? std::optional<qint64>(counts->pending) : std::nullopt,
        counts ? std::optional<qint64>(counts->dropped) : std::nullopt, status, reason);
    controller_.publishObservabilitySignalEvents();
}

// Registers the utterance, then starts two contestants: a pool task that waits for the final text
// and a timer for the deadline. With a deadline of 2 s, a finalize() returning after 1.5 s
// normally claims the result; one returning after 2.1 s is refused, and the timer resolves the
// utterance without text.
void DictationLiveCloudRuntime::startRealtimeFinalizationRace(
    std::shared_ptr<LiveCloudTranscribing> pipeline, double inputDuration,
    const ActiveDictationUtterance& utterance, const std::optional<QString>& recordingURL)
{
    const auto deadline = controller_.dependencies_.realtimeFinalizationDeadline;
    auto arbiter = std::make_shared<RealtimeFinalizationArbiter>();
    // Set before the task is queued, so time spent waiting for a free pool thread counts against
    // the deadline.
    arbiter->cutoff = std::chrono::steady_clock::now() + deadline;
    // Stored before either contestant starts, since both resolve paths look the utterance up by id
    // and do nothing if it is absent.
    pendingFinalizations_[utterance.id] = {pipeline, inputDuration, utterance, recordingURL,
                                           arbiter};
    const QPointer<DictationMenuController> self(&controller_);
    const QUuid id = utterance.id;
    tasks_->start([self, pipeline, arbiter, id] {
        auto final = pipeline->finalize();
        // An ending after the cutoff is dropped: the deadline resolves the utterance.
        if (!arbiter->claim(true))
            return;
        postToController(self, [final = std::move(final), id](DictationMenuController& controller) {
            if (final)
                controller.liveCloud_.resolveRealtimeFinalization(*final, id);
            else
                controller.liveCloud_.resolveRealtimeFinalizationFailure(final.error(), id);
        });
    });
    // The timer need not respect the cutoff, as it stands for it. If the task has already claimed,
    // this does nothing.
    QTimer::singleShot(deadline, Qt::PreciseTimer, &controller_, [this, arbiter, id] {
        if (arbiter->claim(false))
            resolveRealtimeFinalizationDeadline(id);
    });
}

void DictationLiveCloudRuntime::resolveRealtimeFinalization(const LiveTranscriptionUpdate& update,
                                                            const QUuid& id)
{
    // Winning the claim is not sufficient: between the claim and this posted call,
    // supersedePendingRealtimeFinalizations() may have taken the entry, and then the utterance has
    // already been dealt with.
    const auto found = pendingFinalizations_.find(id);
    if (found == pendingFinalizations_.end())
        return;
    // Moved out and erased before anything else is called, so the utterance cannot be resolved a
    // second time from within the calls below.
    PendingRealtimeFinalization pending = std::move(found->second);
    pendingFinalizations_.erase(found);
    const QString text = update.transcript().trimmed();
    clearLiveCloudTranscriptionDisplayText();
    // The translation preview shows the final words too.
    if (controller_.shouldShowLiveTranslationPreview() &&
        !TranscriptionContentGuard::isEffectivelyEmpty(text))
        controller_.handleLiveTranscriptionPreview(update);
    // The asrFinal stage is recorded here only for real text; a blank result leaves it out.
    if (!TranscriptionContentGuard::isEffectivelyEmpty(text)) {
        controller_.dependencies_.observabilitySignalLogger->recordDictationStage(
            id, DictationStage::asrFinal, pending.utterance.monotonicStart,
            DictationTelemetrySource::realtime, DictationTelemetryFallback::none, std::nullopt,
            std::nullopt, std::nullopt, std::nullopt);
        controller_.publishObservabilitySignalEvents();
    }
    // The stream has finished; it is only let go of.
    releaseLiveCloudPipelineInBackground(std::move(pending.pipeline), false);
    // A blank text is handed on too: the job then transcribes the recording.
    controller_.stop_.scheduleTranscriptionJob(pending.inputDuration, pending.utterance,
                                               pending.recordingURL, text,
                                               TranscriptionResultSource::realtime, true);
}

void DictationLiveCloudRuntime::resolveRealtimeFinalizationFailure(
    const LiveTranscriptionFailure& error, const QUuid& id)
{
    resolveRealtimeFinalizationWithoutText(id, realtimeFailureReason(error));
}

void DictationLiveCloudRuntime::resolveRealtimeFinalizationDeadline(const QUuid& id)
{
    // Running out of time is reported with the same reason as a cancelled stream.
    resolveRealtimeFinalizationWithoutText(id, DictationStageReason::cancelled);
}

// Common end for a failed stream and a missed deadline. Passing nullopt as the text, not a string,
// tells the job that the stream delivered nothing.
void DictationLiveCloudRuntime::resolveRealtimeFinalizationWithoutText(const QUuid& id,
                                                                       DictationStageReason reason)
{
    const auto found = pendingFinalizations_.find(id);
    if (found == pendingFinalizations_.end())
        return;
    PendingRealtimeFinalization pending = std::move(found->second);
    pendingFinalizations_.erase(found);
    clearLiveCloudTranscriptionDisplayText();
    // The counts have to be read before the release below, which moves the pipeline out of the
    // entry and leaves it null.
    recordLiveStreamStage(pending.utterance, DictationStage::asrFinal,
                          pending.pipeline->bufferCounts(), DictationStageStatus::failure, reason);
    releaseLiveCloudPipelineInBackground(std::move(pending.pipeline), true);
    // The recording was kept for exactly this: it is transcribed as if no stream had run.
    controller_.stop_.scheduleTranscriptionJob(pending.inputDuration, pending.utterance,
                                               pending.recordingURL, std::nullopt,
                                               TranscriptionResultSource::realtime, true);
}

void DictationLiveCloudRuntime::supersedePendingRealtimeFinalizations()
{
    // Swapping empties the member at once, so a result already claimed and posted finds no entry
    // when it arrives, and the calls in the loop cannot disturb the iteration.
    std::map<QUuid, PendingRealtimeFinalization> superseded;
    superseded.swap(pendingFinalizations_);
    for (auto& [id, pending] : superseded) {
        {
            // Neither race task may resolve it any more.
            const std::lock_guard guard(pending.arbiter->lock);
            // The lock is held just for this assignment. If a contestant claimed earlier, setting
            // the flag again changes nothing, and the emptied map stops its result.
            pending.arbiter->isClaimed = true;
        }
        recordLiveStreamStage(pending.utterance, DictationStage::asrFinal,
                              pending.pipeline->bufferCounts(), DictationStageStatus::failure,
                              DictationStageReason::cancelled);
        releaseLiveCloudPipelineInBackground(std::move(pending.pipeline), true);
        // The words are in the recording: it is transcribed as if no stream had run, and the
        // text is delivered in its turn, as a back-to-back dictation's is.
        if (pending.recordingURL && controller_.activeDictationUtterance_ &&
            controller_.activeDictationUtterance_->id == id) {
            clearLiveCloudTranscriptionDisplayText();
            controller_.stop_.scheduleTranscriptionJob(pending.inputDuration, pending.utterance,
                                                       pending.recordingURL, std::nullopt,
                                                       TranscriptionResultSource::realtime, true);
            continue;
        }
        // Reached when there is no recording or the utterance is no longer the active one. No job
        // is scheduled for it, so its state and any recording are cleared away.
        controller_.stop_.cleanupSupersededUtteranceState(id);
        DictationMenuController::removeRecordingIfNeeded(pending.recordingURL);
    }
}

const std::shared_ptr<LiveCloudTranscribing>&
DictationMenuController::liveCloudTranscriptionPipeline() const
{
    // This is a reference to the member, which becomes null when the stream is dropped; a caller
    // that needs the stream for longer must copy the pointer.
    return liveCloud_.pipeline_;
}

std::size_t DictationMenuController::pendingRealtimeFinalizationCount() const
{
    // Counts utterances whose race is still unresolved; an entry leaves the map at the start of
    // its resolution, before its transcription job is scheduled.
    return liveCloud_.pendingFinalizations_.size();
}

} // namespace rezuror
