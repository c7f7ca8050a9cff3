// Live feedback while the microphone records: level and elapsed time for the recording
// window, the silence auto-stop, the first-audio stage and the input-quality assessment.
#include "dictation/DictationMenuController.h"

#include "audio/MicrophoneInputQualityAnalyzer.h"
#include "audio/RecordingFeedbackMonitoring.h"
#include "delivery/TranscriptionNotificationPresenting.h"
#include "dictation/ControllerTaskPosting.h"
#include "dictation/DictationV2ShadowOperationQueue.h"
#include "dictation/ShadowAudioCapture.h"
#include "storage/ObservabilitySignalLogging.h"

#include <QPointer>

#include <algorithm>
#include <atomic>

namespace rezuror {

bool DictationMenuController::startLiveFeedbackIfNeeded()
{
    if (isLiveFeedbackActive_)
        return true;
    clearLiveTranslationPreview();
    liveCloud_.dropLiveCloudTranscriptionPipeline();
    // One live cloud stream per utterance, when the cloud selection can stream.
    std::weak_ptr<LiveCloudTranscribing> liveStream;
    if (activeDictationUtterance_) {
        if (auto pipeline =
                makeLiveCloudTranscriptionPipelineIfEligible(activeDictationUtterance_->id)) {
            liveCloud_.pipeline_ = pipeline;
            liveCloud_.pipelineUtteranceID_ = activeDictationUtterance_->id;
            liveCloud_.observeLiveCloudPipelineReadiness(pipeline, *activeDictationUtterance_);
            liveStream = pipeline;
        }
    }

    recordingFeedback_.silenceAutoStopTracker_.arm(resolvedSilenceAutoStopLimitSeconds());

    const QPointer<DictationMenuController> self(this);
    const std::shared_ptr<MicrophoneInputQualityAnalyzer> analyzer =
        recordingFeedback_.microphoneInputQualityAnalyzer_;
    // One first-audio task per capture is enough: only the first buffer can be the first.
    const auto firstAudioPosted = std::make_shared<std::atomic<bool>>(false);
    auto onSample = [self](const RecordingFeedbackSample& sample) {
        postToController(self, [sample](DictationMenuController& controller) {
            controller.recordingFeedback_.handleLiveFeedbackSample(sample.elapsedSeconds,
                                                                   sample.level);
        });
    };
    // The gateway's copy of the audio, for an utterance mirrored to it.
    std::shared_ptr<ShadowAudioCapture> shadowCapture;
    if (activeDictationUtterance_ && activeDictationUtterance_->shadowSnapshot.isEnabled)
        shadowCapture = activeDictationUtterance_->shadowAudioCapture;
    const std::weak_ptr<DictationV2ShadowOperationQueue> shadowQueue =
        gateway_.shadowOperationQueue_;
    const std::weak_ptr<ShadowAudioCaptureRegistry> shadowRegistry =
        gateway_.shadowAudioCaptureRegistry_;
    auto onBuffer = [self, analyzer, firstAudioPosted, shadowCapture, shadowQueue, shadowRegistry,
                     liveStream](const platform::AudioPCMBufferPtr& buffer) {
        if (!buffer)
            return;
        if (shadowCapture) {
            // Converted under the capture's own lock, queued after it: the queue never
            // waits for the gateway.
            if (const std::optional<QByteArray> pcm = shadowCapture->convert(*buffer)) {
                const auto queue = shadowQueue.lock();
                if (queue && queue->enqueuePCM(*pcm, shadowCapture->utteranceID()) ==
                                 ShadowAppendDisposition::overflowed) {
                    if (const auto registry = shadowRegistry.lock())
                        registry->release(shadowCapture->utteranceID());
                }
            }
        }
        if (auto assessment = analyzer->ingest(*buffer)) {
            postToController(self, [assessment](DictationMenuController& controller) {
                controller.publishMicrophoneInputQualityAssessment(assessment);
            });
        }
        // The stream copies the buffer and converts it on its own queue.
        if (const auto pipeline = liveStream.lock())
            pipeline->ingestAudioBuffer(*buffer);
        if (!firstAudioPosted->exchange(true)) {
            postToController(self, [](DictationMenuController& controller) {
                controller.recordingFeedback_.recordFirstAudioIfNeeded();
            });
        }
    };

    // A loss reported late, by a capture that has ended since, must not end a newer one.
    const std::uint64_t capture = ++recordingFeedback_.liveFeedbackCaptureGeneration_;
    auto onCaptureLost = [self, capture] {
        postToController(self, [capture](DictationMenuController& controller) {
            controller.handleMicrophoneCaptureLost(capture);
        });
    };

    auto& monitor = *dependencies_.recordingFeedbackMonitor;
    const bool started =
        monitor.start(selectedMicrophoneCaptureInputID(), onSample, onBuffer, onCaptureLost);
    if (started) {
        isLiveFeedbackActive_ = true;
        recordingFeedback_.setLiveFeedback({true, 0, 0});
    } else {
        monitor.stop();
        liveCloud_.dropLiveCloudTranscriptionPipeline();
        isLiveFeedbackActive_ = false;
        recordingFeedback_.setLiveFeedback({});
        analyzer->reset();
        publishMicrophoneInputQualityAssessment(std::nullopt);
    }
    refreshRecordingWindow();
    return started;
}

void DictationMenuController::handleMicrophoneCaptureLost(std::uint64_t capture)
{
    if (capture != recordingFeedback_.liveFeedbackCaptureGeneration_ || !isLiveFeedbackActive_ ||
        menuState_.recordingState != DictationRecordingState::recording)
        return;
    // The microphone went away: no sample will come again, so the recording ends here, as a
    // stop would end it, and what was recorded until now goes on to transcription.
    stopDictation(true, false, false);
    dependencies_.transcriptionFailureNotificationPresenter
        ->presentTranscriptionFailureNotification(microphoneDisconnectedText);
}

void DictationMenuController::stopLiveFeedbackIfNeeded()
{
    if (!isLiveFeedbackActive_ && !liveFeedback_.isVisible)
        return;
    dependencies_.recordingFeedbackMonitor->stop();
    isLiveFeedbackActive_ = false;
    recordingFeedback_.setLiveFeedback({});
    recordingFeedback_.silenceAutoStopTracker_.arm(0);
    refreshRecordingWindow();
}

void DictationLiveFeedbackRuntime::handleLiveFeedbackSample(double elapsedSeconds, double level)
{
    if (controller_.menuState_.recordingState != DictationRecordingState::recording)
        return;
    setLiveFeedback({true, std::max(0.0, elapsedSeconds), std::clamp(level, 0.0, 1.0)});
    switch (silenceAutoStopTracker_.ingest(elapsedSeconds, level)) {
    case SilenceAutoStopDecision::keepRecording:
        break;
    case SilenceAutoStopDecision::stopAndTranscribe:
        controller_.stopDictation(true, false, false);
        break;
    case SilenceAutoStopDecision::stopWithoutTranscription:
        controller_.stopDictation(false, false, false);
        break;
    }
    controller_.refreshRecordingWindow();
}

void DictationLiveFeedbackRuntime::recordFirstAudioIfNeeded()
{
    if (!controller_.activeDictationUtterance_ ||
        controller_.activeDictationUtterance_->hasRecordedFirstAudio)
        return;
    controller_.activeDictationUtterance_->hasRecordedFirstAudio = true;
    const ActiveDictationUtterance& utterance = *controller_.activeDictationUtterance_;
    // Queue and drop counts belong to the live cloud stream, when the capture has one. The
    // utterance's telemetry is still realtime without fallback: nothing is scheduled yet.
    controller_.liveCloud_.recordLiveStreamStage(utterance, DictationStage::firstAudio,
                                                 controller_.liveCloud_.liveStreamBufferCounts(),
                                                 std::nullopt, std::nullopt);
}

void DictationLiveFeedbackRuntime::setLiveFeedback(const RecordingLiveFeedbackState& feedback)
{
    if (controller_.liveFeedback_ == feedback)
        return;
    controller_.liveFeedback_ = feedback;
    emit controller_.liveFeedbackChanged();
}

double DictationMenuController::resolvedSilenceAutoStopLimitSeconds() const
{
    // Push-to-hold ends with the release, a session with its own stop.
    if (recordingMode_ != DictationRecordingMode::toggle)
        return 0;
    const int seconds = processingMode_ == DictationProcessingMode::notes
                            ? notesSilenceAutoStopSeconds_
                            : dictationSilenceAutoStopSeconds_;
    return std::max(0, seconds);
}

QString DictationMenuController::currentRecordingStatusMessage() const
{
    QString message = QStringLiteral("Recording from ") + selectedMicrophoneCaptureInputName() +
                      QChar(0x2026);
    if (!microphoneInputQualityAssessment_)
        return message;
    switch (microphoneInputQualityAssessment_->status) {
    case MicrophoneInputQualityStatus::noisyBackground:
        message += QStringLiteral(
            " Background noise is high. Try moving closer to the mic or to a quieter spot.");
        break;
    case MicrophoneInputQualityStatus::weakSpeech:
        message += QStringLiteral(
            " Mic input is weak. Try moving closer to the microphone or increasing input gain.");
        break;
    case MicrophoneInputQualityStatus::good:
        break;
    }
    return message;
}

void DictationMenuController::publishMicrophoneInputQualityAssessment(
    const std::optional<MicrophoneInputQualityAssessment>& assessment)
{
    if (microphoneInputQualityAssessment_ == assessment)
        return;
    microphoneInputQualityAssessment_ = assessment;
    emit liveFeedbackChanged();
    // The status line names the problem while the user can still act on it.
    if (menuState_.recordingState == DictationRecordingState::recording)
        setDictationUXState({DictationUXPhase::recording, currentRecordingStatusMessage(),
                             std::nullopt, std::nullopt});
}

} // namespace rezuror
