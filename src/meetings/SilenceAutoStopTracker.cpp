/*
 * Decides from a stream of level samples when a silent capture should end, and whether it holds
 * speech worth transcribing. arm starts a capture; ingest then expects its samples in time order.
 */
#include "meetings/SilenceAutoStopTracker.h"

#include <algorithm>

namespace rezuror {

SilenceAutoStopDecision SilenceAutoStopTracker::ingest(double elapsedSeconds, double level)
{
    const double elapsed = std::max(0.0, elapsedSeconds);
    const double clamped = std::clamp(level, 0.0, 1.0);
    // Activity and speech are recorded even while the tracker is off.
    if (clamped >= activityLevelThreshold)
        lastActivityElapsedSeconds = elapsed;
    if (clamped >= speechDetectionLevelThreshold)
        didDetectSpeech = true;
    if (silenceLimitSeconds <= 0)
        return SilenceAutoStopDecision::keepRecording;
    // Before any activity, silence counts from the capture's start. With limit 30 and activity
    // last at 12, a sample at 41 keeps recording and one at 42 stops.
    const double silence = elapsed - lastActivityElapsedSeconds.value_or(0.0);
    if (silence < silenceLimitSeconds)
        return SilenceAutoStopDecision::keepRecording;
    return didDetectSpeech ? SilenceAutoStopDecision::stopAndTranscribe
                           : SilenceAutoStopDecision::stopWithoutTranscription;
}

void SilenceAutoStopTracker::arm(double limitSeconds)
{
    silenceLimitSeconds = std::max(0.0, limitSeconds);
    lastActivityElapsedSeconds.reset();
    didDetectSpeech = false;
}

} // namespace rezuror
