#pragma once

#include <optional>

namespace rezuror {

enum class SilenceAutoStopDecision {
    keepRecording,
    stopAndTranscribe,        // the limit was reached after speech
    stopWithoutTranscription, // the limit was reached and nothing was ever spoken
};

// Ends a capture after a stretch of silence. Levels are normalised input levels (0 silence,
// 1 full scale); elapsed times are seconds since the capture started.
struct SilenceAutoStopTracker {
    double silenceLimitSeconds = 0; // 0 or less: never stops
    double activityLevelThreshold = 0.1;
    double speechDetectionLevelThreshold = 0.1;
    std::optional<double> lastActivityElapsedSeconds;
    bool didDetectSpeech = false;

    bool operator==(const SilenceAutoStopTracker&) const = default;

    // Keeps answering "stop" on every later sample until it is re-armed.
    SilenceAutoStopDecision ingest(double elapsedSeconds, double level);
    // Arms for a new capture; the thresholds keep their values.
    void arm(double limitSeconds);
};

} // namespace rezuror
