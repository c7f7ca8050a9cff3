#pragma once

#include "audio/RecordingLiveFeedbackState.h"
#include "meetings/SilenceAutoStopTracker.h"

#include <cstdint>
#include <memory>

namespace rezuror {

class DictationMenuController;
class MicrophoneInputQualityAnalyzer;

// The controller's live feedback while a dictation records: the level and elapsed time the
// recorder reports, the first audio of the utterance, the silence that ends the capture and
// the quality of the microphone's input. It publishes through the controller, which owns it
// and alone calls it, on the GUI thread.
class DictationLiveFeedbackRuntime {
public:
    explicit DictationLiveFeedbackRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    void handleLiveFeedbackSample(double elapsedSeconds, double level);
    void recordFirstAudioIfNeeded();
    void setLiveFeedback(const RecordingLiveFeedbackState& feedback);

private:
    // The controller starts and stops the feedback with its capture; the microphone's
    // settings make the input's analyzer.
    friend class DictationCaptureStopRuntime;
    friend class DictationMenuController;
    friend class DictationMicrophoneRuntime;

    DictationMenuController& controller_;
    // Counts the live-feedback captures started, so that a late report names its own.
    std::uint64_t liveFeedbackCaptureGeneration_ = 0;
    // The stop reads `didDetectSpeech` before it stops the live feedback, which re-arms it.
    SilenceAutoStopTracker silenceAutoStopTracker_;
    // Shared with the recorder's audio thread, which feeds it.
    std::shared_ptr<MicrophoneInputQualityAnalyzer> microphoneInputQualityAnalyzer_;
};

} // namespace rezuror
