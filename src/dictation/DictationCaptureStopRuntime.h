#pragma once

#include "dictation/ActiveDictationUtterance.h"
#include "transcription/TranscriptionJobRequest.h"
#include "transcription/TranscriptionResultSource.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace rezuror {

class DictationMenuController;

// The controller's stop of a capture and the hand-off of its recording: a meeting's stop, a
// dictation's stop with the checks of what it recorded, the end of an utterance nobody waits
// for, and the transcription job scheduled once per utterance by whichever terminal path it
// took. It works on the controller's utterance and publishes through it; the controller owns
// it and alone calls it, on the GUI thread.
class DictationCaptureStopRuntime {
public:
    explicit DictationCaptureStopRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    void stopMeetingCapture(bool triggerTranscriptionJob, bool discardSessionRecording,
                            bool preserveSessionRecording);
    // False when the stop ended there (no utterance to finish): the closing steps are skipped.
    bool stopDictationCapture(bool triggerTranscriptionJob, double inputDuration);
    void finishStop();
    void cleanupSupersededUtteranceState(const QUuid& utteranceID);
    // Called once per utterance by whichever terminal path it took; a second call, or one for
    // an utterance that is no longer active, only deletes the recording.
    void scheduleTranscriptionJob(double inputDuration, const ActiveDictationUtterance& utterance,
                                  const std::optional<QString>& recordingURL,
                                  const std::optional<QString>& realtimeFinal,
                                  TranscriptionResultSource realtimeResultSource,
                                  bool hadRealtimePipeline);

private:
    void abandonUtterance(const QUuid& utteranceID, const std::optional<QString>& recordingURL);
    void commitScheduledTranscriptionJob(const TranscriptionJobRequest& request,
                                         const QDateTime& startedAt, double inputDuration);

    DictationMenuController& controller_;
};

} // namespace rezuror
