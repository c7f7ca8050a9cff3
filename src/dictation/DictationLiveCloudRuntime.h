#pragma once

#include "cloud/LiveCloudTranscriptionPipeline.h"
#include "cloud/LiveTranscriptionUpdate.h"
#include "dictation/ActiveDictationUtterance.h"
#include "dictation/PendingRealtimeFinalization.h"
#include "storage/ObservabilitySignalEnumerations.h"

#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>

class QThreadPool;
class QTimer;

namespace rezuror {

class DictationMenuController;

// The controller's live cloud transcription: the stream of the utterance that records, its
// interim text shown in the recording window, and after the stop the race of the stream's
// final text against the deadline. It works on the controller's utterances and publishes
// through it; the controller owns it and alone calls it, on the GUI thread.
class DictationLiveCloudRuntime {
public:
    explicit DictationLiveCloudRuntime(DictationMenuController& controller);

    // The controller's end: every stream is cancelled, then its tasks are waited for, since
    // a readiness wait or a finalization returns as soon as its stream is cancelled.
    void cancelStreamsAndWait();

    void observeLiveCloudPipelineReadiness(const std::shared_ptr<LiveCloudTranscribing>& pipeline,
                                           const ActiveDictationUtterance& utterance);
    void scheduleLiveTranscriptionDisplay(const QString& transcript);
    // Lets go of a stream on a worker, cancelling it first unless it has ended: the end of a
    // stream waits for its threads.
    void releaseLiveCloudPipelineInBackground(std::shared_ptr<LiveCloudTranscribing> pipeline,
                                              bool cancelsStream);
    void clearLiveCloudTranscriptionDisplayText();
    // Cancels the current utterance's stream, if any, and clears the live text.
    void dropLiveCloudTranscriptionPipeline();
    // The current stream's pending and dropped buffers; none without a stream.
    std::optional<LiveCloudTranscribing::BufferCounts> liveStreamBufferCounts() const;
    void recordLiveStreamStage(const ActiveDictationUtterance& utterance, DictationStage stage,
                               std::optional<LiveCloudTranscribing::BufferCounts> counts,
                               std::optional<DictationStageStatus> status,
                               std::optional<DictationStageReason> reason);
    void startRealtimeFinalizationRace(std::shared_ptr<LiveCloudTranscribing> pipeline,
                                       double inputDuration,
                                       const ActiveDictationUtterance& utterance,
                                       const std::optional<QString>& recordingURL);
    void resolveRealtimeFinalization(const LiveTranscriptionUpdate& update, const QUuid& id);
    void resolveRealtimeFinalizationFailure(const LiveTranscriptionFailure& error, const QUuid& id);
    void resolveRealtimeFinalizationDeadline(const QUuid& id);
    // The stream failed or was too late: the job transcribes the recording.
    void resolveRealtimeFinalizationWithoutText(const QUuid& id, DictationStageReason reason);
    void supersedePendingRealtimeFinalizations();

private:
    // The controller starts and stops the stream with its capture and reads what is pending;
    // a meeting's system-audio stream ends on the same workers.
    friend class DictationCaptureStopRuntime;
    friend class DictationMenuController;
    friend class DictationMeetingSessionRuntime;

    DictationMenuController& controller_;
    std::shared_ptr<LiveCloudTranscribing> pipeline_;
    std::optional<QUuid> pipelineUtteranceID_;
    std::map<QUuid, PendingRealtimeFinalization> pendingFinalizations_;
    // Readiness waits, finalizations and the release of streams block a thread each.
    QThreadPool* tasks_ = nullptr;
    QTimer* displayTimer_ = nullptr;
    QString pendingDisplayText_;
};

} // namespace rezuror
