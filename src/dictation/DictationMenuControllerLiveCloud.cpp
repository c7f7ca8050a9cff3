// Live cloud transcription while the user speaks: one live stream per utterance to a
// streaming provider, its interim text shown in the recording window, and at the stop the
// race of its final text against the deadline. A stream that fails in any way costs only the
// live text: the utterance then goes to a job on its recording, which is kept for that.
#include "dictation/DictationMenuController.h"

#include "dictation/ControllerTaskPosting.h"
#include "storage/ObservabilitySignalLogging.h"
#include "transcription/TranscriptionContentGuard.h"

#include <QPointer>

namespace rezuror {

namespace {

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
    case LivePipelineError::Kind::unsupportedProvider:
    case LivePipelineError::Kind::sessionStartFailed:
        break;
    }
    return DictationStageReason::asrFailure;
}

constexpr std::chrono::milliseconds liveTranscriptionDisplayDebounceDuration{300};

} // namespace

bool RealtimeFinalizationArbiter::claim(bool onlyUpToCutoff)
{
    // The clock is read before the lock is taken.
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard guard(lock);
    if (isClaimed || (onlyUpToCutoff && now > cutoff))
        return false;
    isClaimed = true;
    return true;
}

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
    if (!cloudRequested || !hasProviderAPIKey_ || !providerAPIKey_)
        return nullptr;
    if (cloudSTTProvider_ != CloudSTTProvider::deepgram &&
        cloudSTTProvider_ != CloudSTTProvider::openAI)
        return nullptr;
    if (activeDictationUtterance_ && activeDictationUtterance_->id == utteranceID)
        activeDictationUtterance_->hasAttemptedRealtime = true;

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
    std::optional<QString> sourceLanguageCode = languageCode(dictationLanguage_);
    if (translationMode.isEnabled)
        sourceLanguageCode = translationMode.sourceLanguage == LiveTranslationLanguage::automatic
                                 ? std::nullopt
                                 : std::optional<QString>(localeCode(translationMode.sourceLanguage));
    auto made = dependencies_.liveCloudTranscriptionPipelineFactory(
        cloudSTTProvider_, cloudSTTModel_, *providerAPIKey_, sourceLanguageCode, glossaryTerms_,
        std::move(onUpdate));
    if (made && *made)
        return *made;
    // Not shown to the user: the utterance records on and its recording is transcribed.
    if (activeDictationUtterance_ && activeDictationUtterance_->id == utteranceID)
        recordLiveStreamStage(*activeDictationUtterance_, DictationStage::socketReady,
                              std::nullopt, DictationStageStatus::failure,
                              DictationStageReason::socketFailure);
    return nullptr;
}

void DictationMenuController::observeLiveCloudPipelineReadiness(
    const std::shared_ptr<LiveCloudTranscribing>& pipeline,
    const ActiveDictationUtterance& utterance)
{
    const QPointer<DictationMenuController> self(this);
    // The pipeline bounds the wait by its session's connection deadline.
    liveCloudTasks_->start([self, pipeline, utterance] {
        const bool ready = pipeline->waitUntilReady().has_value();
        postToController(self, [pipeline, utterance, ready](DictationMenuController& controller) {
            if (!controller.activeDictationUtterance_ ||
                controller.activeDictationUtterance_->id != utterance.id ||
                controller.liveCloudTranscriptionPipelineUtteranceID_ != utterance.id)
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
            controller.liveCloudTranscriptionPipelineUtteranceID_.reset();
            controller.liveCloudTranscriptionPipeline_.reset();
            pipeline->cancel();
            controller.recordLiveStreamStage(utterance, DictationStage::socketReady,
                                             pipeline->bufferCounts(),
                                             DictationStageStatus::failure,
                                             DictationStageReason::socketFailure);
            controller.releaseLiveCloudPipelineInBackground(pipeline, false);
        });
    });
}

void DictationMenuController::handleLiveTranscriptionPreview(const LiveTranscriptionUpdate& update)
{
    if (shouldShowLiveTranslationPreview()) {
        showLiveTranslationPreview(update);
        return;
    }
    scheduleLiveTranscriptionDisplay(update.transcript().trimmed());
}

void DictationMenuController::scheduleLiveTranscriptionDisplay(const QString& transcript)
{
    if (!liveTranscriptionDisplayTimer_) {
        liveTranscriptionDisplayTimer_ = new QTimer(this);
        liveTranscriptionDisplayTimer_->setSingleShot(true);
        liveTranscriptionDisplayTimer_->setTimerType(Qt::PreciseTimer);
        liveTranscriptionDisplayTimer_->setInterval(liveTranscriptionDisplayDebounceDuration);
        connect(liveTranscriptionDisplayTimer_, &QTimer::timeout, this, [this] {
            if (menuState_.recordingState != DictationRecordingState::recording)
                return;
            // An empty transcript clears the line instead of showing an empty one.
            std::optional<QString> text;
            if (!pendingLiveTranscriptionDisplayText_.isEmpty())
                text = pendingLiveTranscriptionDisplayText_;
            if (liveCloudTranscriptionDisplayText_ == text)
                return;
            liveCloudTranscriptionDisplayText_ = text;
            emit liveFeedbackChanged();
            refreshRecordingWindow();
        });
    }
    // A newer update restarts the wait: the text shows once the updates pause.
    pendingLiveTranscriptionDisplayText_ = transcript;
    liveTranscriptionDisplayTimer_->start();
}

void DictationMenuController::releaseLiveCloudPipelineInBackground(
    std::shared_ptr<LiveCloudTranscribing> pipeline, bool cancelsStream)
{
    if (!pipeline)
        return;
    // The last reference goes on the worker too: the end of a stream waits for its threads.
    liveCloudTasks_->start([pipeline = std::move(pipeline), cancelsStream]() mutable {
        if (cancelsStream)
            pipeline->cancel();
        pipeline.reset();
    });
}

void DictationMenuController::clearLiveCloudTranscriptionDisplayText()
{
    if (liveTranscriptionDisplayTimer_)
        liveTranscriptionDisplayTimer_->stop();
    if (!liveCloudTranscriptionDisplayText_)
        return;
    liveCloudTranscriptionDisplayText_.reset();
    emit liveFeedbackChanged();
}

void DictationMenuController::dropLiveCloudTranscriptionPipeline()
{
    releaseLiveCloudPipelineInBackground(std::move(liveCloudTranscriptionPipeline_), true);
    liveCloudTranscriptionPipeline_.reset();
    liveCloudTranscriptionPipelineUtteranceID_.reset();
    clearLiveCloudTranscriptionDisplayText();
}

std::optional<LiveCloudTranscribing::BufferCounts>
DictationMenuController::liveStreamBufferCounts() const
{
    if (!liveCloudTranscriptionPipeline_)
        return std::nullopt;
    return liveCloudTranscriptionPipeline_->bufferCounts();
}

void DictationMenuController::recordLiveStreamStage(
    const ActiveDictationUtterance& utterance, DictationStage stage,
    std::optional<LiveCloudTranscribing::BufferCounts> counts,
    std::optional<DictationStageStatus> status, std::optional<DictationStageReason> reason)
{
    dependencies_.observabilitySignalLogger->recordDictationStage(
        utterance.id, stage, utterance.monotonicStart, utterance.telemetrySource,
        utterance.telemetryFallback,
        counts ? std::optional<qint64>(counts->pending) : std::nullopt,
        counts ? std::optional<qint64>(counts->dropped) : std::nullopt, status, reason);
    publishObservabilitySignalEvents();
}

void DictationMenuController::startRealtimeFinalizationRace(
    std::shared_ptr<LiveCloudTranscribing> pipeline, double inputDuration,
    const ActiveDictationUtterance& utterance, const std::optional<QString>& recordingURL)
{
    const auto deadline = dependencies_.realtimeFinalizationDeadline;
    auto arbiter = std::make_shared<RealtimeFinalizationArbiter>();
    arbiter->cutoff = std::chrono::steady_clock::now() + deadline;
    pendingRealtimeFinalizations_[utterance.id] = {pipeline, inputDuration, utterance,
                                                   recordingURL, arbiter};
    const QPointer<DictationMenuController> self(this);
    const QUuid id = utterance.id;
    liveCloudTasks_->start([self, pipeline, arbiter, id] {
        auto final = pipeline->finalize();
        // An ending after the cutoff is dropped: the deadline resolves the utterance.
        if (!arbiter->claim(true))
            return;
        postToController(self, [final = std::move(final), id](DictationMenuController& controller) {
            if (final)
                controller.resolveRealtimeFinalization(*final, id);
            else
                controller.resolveRealtimeFinalizationFailure(final.error(), id);
        });
    });
    QTimer::singleShot(deadline, Qt::PreciseTimer, this, [this, arbiter, id] {
        if (arbiter->claim(false))
            resolveRealtimeFinalizationDeadline(id);
    });
}

void DictationMenuController::resolveRealtimeFinalization(const LiveTranscriptionUpdate& update,
                                                          const QUuid& id)
{
    const auto found = pendingRealtimeFinalizations_.find(id);
    if (found == pendingRealtimeFinalizations_.end())
        return;
    PendingRealtimeFinalization pending = std::move(found->second);
    pendingRealtimeFinalizations_.erase(found);
    const QString text = update.transcript().trimmed();
    clearLiveCloudTranscriptionDisplayText();
    // The translation preview shows the final words too.
    if (shouldShowLiveTranslationPreview() && !TranscriptionContentGuard::isEffectivelyEmpty(text))
        handleLiveTranscriptionPreview(update);
    if (!TranscriptionContentGuard::isEffectivelyEmpty(text)) {
        dependencies_.observabilitySignalLogger->recordDictationStage(
            id, DictationStage::asrFinal, pending.utterance.monotonicStart,
            DictationTelemetrySource::realtime, DictationTelemetryFallback::none, std::nullopt,
            std::nullopt, std::nullopt, std::nullopt);
        publishObservabilitySignalEvents();
    }
    // The stream has finished; it is only let go of.
    releaseLiveCloudPipelineInBackground(std::move(pending.pipeline), false);
    // A blank text is handed on too: the job then transcribes the recording.
    scheduleTranscriptionJob(pending.inputDuration, pending.utterance, pending.recordingURL, text,
                             TranscriptionResultSource::realtime, true);
}

void DictationMenuController::resolveRealtimeFinalizationFailure(
    const LiveTranscriptionFailure& error, const QUuid& id)
{
    resolveRealtimeFinalizationWithoutText(id, realtimeFailureReason(error));
}

void DictationMenuController::resolveRealtimeFinalizationDeadline(const QUuid& id)
{
    resolveRealtimeFinalizationWithoutText(id, DictationStageReason::cancelled);
}

void DictationMenuController::resolveRealtimeFinalizationWithoutText(const QUuid& id,
                                                                     DictationStageReason reason)
{
    const auto found = pendingRealtimeFinalizations_.find(id);
    if (found == pendingRealtimeFinalizations_.end())
        return;
    PendingRealtimeFinalization pending = std::move(found->second);
    pendingRealtimeFinalizations_.erase(found);
    clearLiveCloudTranscriptionDisplayText();
    recordLiveStreamStage(pending.utterance, DictationStage::asrFinal,
                          pending.pipeline->bufferCounts(), DictationStageStatus::failure, reason);
    releaseLiveCloudPipelineInBackground(std::move(pending.pipeline), true);
    // The recording was kept for exactly this: it is transcribed as if no stream had run.
    scheduleTranscriptionJob(pending.inputDuration, pending.utterance, pending.recordingURL,
                             std::nullopt, TranscriptionResultSource::realtime, true);
}

void DictationMenuController::supersedePendingRealtimeFinalizations()
{
    std::map<QUuid, PendingRealtimeFinalization> superseded;
    superseded.swap(pendingRealtimeFinalizations_);
    for (auto& [id, pending] : superseded) {
        {
            // Neither race task may resolve it any more.
            const std::lock_guard guard(pending.arbiter->lock);
            pending.arbiter->isClaimed = true;
        }
        recordLiveStreamStage(pending.utterance, DictationStage::asrFinal,
                              pending.pipeline->bufferCounts(), DictationStageStatus::failure,
                              DictationStageReason::cancelled);
        releaseLiveCloudPipelineInBackground(std::move(pending.pipeline), true);
        // The words are in the recording: it is transcribed as if no stream had run, and the
        // text is delivered in its turn, as a back-to-back dictation's is.
        if (pending.recordingURL && activeDictationUtterance_ && activeDictationUtterance_->id == id) {
            clearLiveCloudTranscriptionDisplayText();
            scheduleTranscriptionJob(pending.inputDuration, pending.utterance, pending.recordingURL,
                                     std::nullopt, TranscriptionResultSource::realtime, true);
            continue;
        }
        cleanupSupersededUtteranceState(id);
        removeRecordingIfNeeded(pending.recordingURL);
    }
}

} // namespace rezuror
