// The stop of a capture and the terminal path an utterance takes from there.
#include "dictation/DictationMenuController.h"

#include "audio/LatestDictationAudioStore.h"
#include "audio/RecordingFeedbackMonitoring.h"
#include "delivery/TranscriptionNotificationPresenting.h"
#include "delivery/SmartInsertionCoordinator.h"
#include "delivery/TranscriptionNotificationPresenting.h"
#include "dictation/RecordingWindowPresenting.h"
#include "gateway/DictationRealtimeSettingsStoring.h"
#include "storage/AnalyticsTracking.h"
#include "storage/ObservabilitySignalLogging.h"
#include "transcription/RealtimeDictationCoordinator.h"

#include <QFile>

#include <algorithm>

namespace rezuror {

bool DictationMenuController::stopDictation(bool triggerTranscriptionJob,
                                            bool discardSessionRecording,
                                            bool preserveSessionRecording)
{
    const double inputDuration =
        activeRecordingStartedAt_
            ? static_cast<double>(std::max<qint64>(
                  0, activeRecordingStartedAt_->msecsTo(QDateTime::currentDateTimeUtc()))) /
                  1000.0
            : 0.0;
    if (menuState_.recordingState != DictationRecordingState::recording)
        return false;
    setMenuRecordingState(DictationRecordingState::idle);
    activeRecordingStartedAt_.reset();

    // What is being captured decides the path, not the recording mode published now: a
    // meeting must end as a meeting even when the mode names something else.
    if (activeCaptureKind_ == ActiveCaptureKind::meeting) {
        stop_.stopMeetingCapture(triggerTranscriptionJob, discardSessionRecording,
                                 preserveSessionRecording);
    } else if (!stop_.stopDictationCapture(triggerTranscriptionJob, inputDuration)) {
        // Nothing to finish, but the capture has ended: Escape must not stay grabbed.
        registerCancelHotkeyIfNeeded();
        return true;
    }
    stop_.finishStop();
    return true;
}

bool DictationCaptureStopRuntime::stopDictationCapture(bool triggerTranscriptionJob,
                                                       double inputDuration)
{
    // Stopping the feedback re-arms the silence tracker, so its verdict is read first.
    const bool heardSpeech = controller_.recordingFeedback_.silenceAutoStopTracker_.didDetectSpeech;
    // This stops the recorder with its recording committed: from here the latest-recording
    // store holds the file.
    controller_.stopLiveFeedbackIfNeeded();

    if (!controller_.activeDictationUtterance_) {
        controller_.dependencies_.latestDictationAudioStore->storeLatestRecordingURL(std::nullopt);
        controller_.isTranscriptionInProgress_ = false;
        controller_.refreshRecordingWindow();
        controller_.refreshDictationUXStateForAvailability();
        return false;
    }
    const ActiveDictationUtterance utterance = *controller_.activeDictationUtterance_;

    // The release carries the live stream's buffer counts when one runs; the utterance is
    // still realtime without fallback, as nothing is scheduled yet.
    controller_.liveCloud_.recordLiveStreamStage(utterance, DictationStage::release,
                                                 controller_.liveCloud_.liveStreamBufferCounts(),
                                                 std::nullopt, std::nullopt);

    controller_.pendingAutoPasteTargetAppIdentifier_ = utterance.autoPasteTargetAppIdentifier;
    controller_.pendingAutoPasteTargetWindowIdentifier_ = utterance.autoPasteTargetWindowIdentifier;
    // The file now belongs to this utterance: the store forgets it without deleting it.
    const std::optional<QString> recordingURL =
        controller_.dependencies_.latestDictationAudioStore->takeLatestRecordingURL();
    // A disk that refused the audio is said as such: the recording keeps what it could.
    const std::optional<QString> writeFailure =
        controller_.dependencies_.recordingFeedbackMonitor->latestRecordingWriteFailure();
    if (triggerTranscriptionJob && heardSpeech && writeFailure) {
        const bool onlyTheRecordingCarriesTheText =
            !utterance.shadowSnapshot.isAuthoritativeGateway && !controller_.liveCloud_.pipeline_;
        if (!recordingURL && onlyTheRecordingCarriesTheText) {
            const QString message = DictationMenuController::recordingNotWrittenText(*writeFailure);
            controller_.gateway_.sendShadowTerminal(utterance, false);
            abandonUtterance(utterance.id, recordingURL);
            controller_.dependencies_.transcriptionFailureNotificationPresenter
                ->presentTranscriptionFailureNotification(message);
            controller_.setDictationUXState(
                {DictationUXPhase::failed, message, std::nullopt, std::nullopt});
            return true;
        }
        controller_.dependencies_.transcriptionFailureNotificationPresenter
            ->presentTranscriptionFailureNotification(
                DictationMenuController::recordingCutShortText(*writeFailure));
    }

    if (!(triggerTranscriptionJob && heardSpeech)) {
        // A stop that asked for text still ends the gateway's utterance with a flush; only
        // a cancel withdraws it.
        controller_.gateway_.sendShadowTerminal(utterance, triggerTranscriptionJob);
        abandonUtterance(utterance.id, recordingURL);
        // The user asked for text and gets none: that is said, or it looks like a lost
        // dictation. A cancel asked for nothing.
        if (triggerTranscriptionJob)
            controller_.dependencies_.transcriptionFailureNotificationPresenter
                ->presentTranscriptionFailureNotification(
                    inputDuration < DictationMenuController::shortestTranscribableRecordingSeconds
                        ? DictationMenuController::recordingTooShortText
                        : DictationMenuController::noSpeechHeardText);
        return true;
    }

    // The gateway's final text ends an utterance it owns; the job waits for its terminal.
    // Otherwise the live cloud stream, when one runs, races the deadline for the text, and
    // without one the recording goes to one batch job.
    const bool waitsForGateway = utterance.shadowSnapshot.isAuthoritativeGateway;
    if (waitsForGateway) {
        controller_.gateway_.startGatewayFinalization(inputDuration, utterance, recordingURL);
    } else {
        controller_.gateway_.sendShadowTerminal(utterance, true);
    }
    controller_.isTranscriptionInProgress_ = true;
    controller_.setDictationUXState({DictationUXPhase::transcribing,
                                     QStringLiteral("Transcribing…"), std::nullopt, std::nullopt});
    controller_.refreshRecordingWindow();
    if (waitsForGateway) {
        // The gateway's text ends this utterance: a live stream is not asked for its own.
        controller_.liveCloud_.dropLiveCloudTranscriptionPipeline();
        return true;
    }
    if (!controller_.liveCloud_.pipeline_) {
        scheduleTranscriptionJob(inputDuration, utterance, recordingURL, std::nullopt,
                                 TranscriptionResultSource::realtime, false);
        return true;
    }
    // The live text stays shown until the race is resolved.
    std::shared_ptr<LiveCloudTranscribing> pipeline = std::move(controller_.liveCloud_.pipeline_);
    controller_.liveCloud_.pipeline_.reset();
    controller_.liveCloud_.pipelineUtteranceID_.reset();
    controller_.liveCloud_.recordLiveStreamStage(
        utterance, DictationStage::flushSent, pipeline->bufferCounts(), std::nullopt, std::nullopt);
    if (controller_.dependencies_.realtimeSettingsStore->loadDictationRealtimeSettings()
            .isRealtimeFastPathOn()) {
        controller_.liveCloud_.startRealtimeFinalizationRace(std::move(pipeline), inputDuration,
                                                             utterance, recordingURL);
        return true;
    }
    controller_.liveCloud_.releaseLiveCloudPipelineInBackground(std::move(pipeline), true);
    scheduleTranscriptionJob(inputDuration, utterance, recordingURL, std::nullopt,
                             TranscriptionResultSource::realtime, true);
    return true;
}

QString DictationMenuController::recordingNotWrittenText(const QString& reason)
{
    return QStringLiteral("The recording could not be saved: the disk that holds rezuror's temporary folder "
                          "is full or cannot be written (%1). Free some space and try again.")
        .arg(reason.trimmed());
}

QString DictationMenuController::recordingCutShortText(const QString& reason)
{
    return QStringLiteral("Part of the recording could not be saved: the disk that holds rezuror's temporary "
                          "folder is full or cannot be written (%1). The text may be incomplete.")
        .arg(reason.trimmed());
}

void DictationCaptureStopRuntime::abandonUtterance(const QUuid& utteranceID,
                                                   const std::optional<QString>& recordingURL)
{
    DictationMenuController::removeRecordingIfNeeded(recordingURL);
    controller_.dependencies_.realtimeDictationCoordinator->cancel(utteranceID);
    cleanupSupersededUtteranceState(utteranceID);
    controller_.liveCloud_.dropLiveCloudTranscriptionPipeline();
    controller_.isTranscriptionInProgress_ = false;
    controller_.activeDictationUtterance_.reset();
    controller_.refreshRecordingWindow();
    controller_.refreshDictationUXStateForAvailability();
}

void DictationCaptureStopRuntime::finishStop()
{
    if (!controller_.isTranscriptionInProgress_) {
        controller_.activeDictationUtterance_.reset();
        controller_.activeCaptureKind_.reset();
        controller_.activeDictationTranslationMode_ = LiveTranslationMode::disabled();
        // No job follows: the capture's translation preview and runtime switch end here.
        controller_.clearLiveTranslationPreview();
        controller_.translation_.restoreTranslationDictationRuntimeIfNeeded();
    }
    // A job that was just handed over runs on the warm model: the end of its transcription
    // unloads it, not the stop.
    if (controller_.unloadModelWhenIdle_ && !controller_.isTranscriptionInProgress_)
        controller_.unloadWarmedModelIfNeeded();
    controller_.registerCancelHotkeyIfNeeded();
}

void DictationMenuController::handleRecordingWindowCloseRequested()
{
    if (menuState_.recordingState == DictationRecordingState::recording) {
        dependencies_.analyticsTracker->capture(QStringLiteral("dictation_cancelled"));
        stopDictation(false, false, false);
    }
    isRecordingWindowDismissedByEscape_ = true;
    clearTranscriptionResultDisplay();
    dependencies_.recordingWindowPresenter->hide();
    registerCancelHotkeyIfNeeded();
}

void DictationCaptureStopRuntime::cleanupSupersededUtteranceState(const QUuid& utteranceID)
{
    controller_.dependencies_.smartInsertionCoordinator->removeJob(utteranceID);
    controller_.delivery_.smartInsertionTerminalDispositions_.erase(utteranceID);
    std::erase_if(controller_.pendingDictationEvents_,
                  [&utteranceID](const PendingDictationEvent& event) {
                      return event.utteranceID == utteranceID;
                  });
}

void DictationMenuController::removeRecordingIfNeeded(const std::optional<QString>& recordingURL)
{
    // A file that is already gone needs nothing more.
    if (recordingURL && !recordingURL->isEmpty())
        QFile::remove(*recordingURL);
}

} // namespace rezuror
