#pragma once

#include "audio/MicrophoneInputQualityAssessment.h"
#include "audio/RecordingLiveFeedbackState.h"

#include <QString>

#include <optional>

namespace rezuror {

// What the recording window shows while the microphone records (announced by
// liveFeedbackChanged()): the level and elapsed time, the input quality, the live cloud text,
// and the silence limits that end a capture.
// The controller inherits it, and only the controller writes its values.
class LiveRecordingState {
public:
    const std::optional<QString>& liveCloudTranscriptionDisplayText() const
    {
        return liveCloudTranscriptionDisplayText_;
    }
    bool isLiveFeedbackActive() const { return isLiveFeedbackActive_; }
    const RecordingLiveFeedbackState& liveFeedback() const { return liveFeedback_; }
    int dictationSilenceAutoStopSeconds() const { return dictationSilenceAutoStopSeconds_; }
    int notesSilenceAutoStopSeconds() const { return notesSilenceAutoStopSeconds_; }
    const std::optional<MicrophoneInputQualityAssessment>& microphoneInputQualityAssessment() const
    {
        return microphoneInputQualityAssessment_;
    }

protected:
    LiveRecordingState() = default;
    ~LiveRecordingState() = default;

    std::optional<QString> liveCloudTranscriptionDisplayText_;
    bool isLiveFeedbackActive_ = false;
    RecordingLiveFeedbackState liveFeedback_;
    int dictationSilenceAutoStopSeconds_ = 30;
    int notesSilenceAutoStopSeconds_ = 120;
    std::optional<MicrophoneInputQualityAssessment> microphoneInputQualityAssessment_;
};

} // namespace rezuror
