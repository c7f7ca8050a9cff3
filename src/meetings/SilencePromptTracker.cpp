/*
 * Decides from level samples when to ask about a long silence, once per silent stretch. arm resets
 * it for a session; ingest then takes the samples in time order.
 */
#include "meetings/SilencePromptTracker.h"

#include <algorithm>

namespace rezuror {

SilencePromptDecision SilencePromptTracker::ingest(double elapsedSeconds, double level)
{
    // Unlike the auto-stop tracker, a disabled prompt records nothing.
    if (silenceLimitSeconds <= 0)
        return SilencePromptDecision::none;
    const double elapsed = std::max(0.0, elapsedSeconds);
    if (std::clamp(level, 0.0, 1.0) >= activityLevelThreshold) {
        lastActivityElapsedSeconds = elapsed;
        hasPromptedSinceLastActivity = false;
        return SilencePromptDecision::none;
    }
    if (hasPromptedSinceLastActivity)
        return SilencePromptDecision::none;
    // Without any activity yet, silence runs from the session's start: limit 600 prompts at 600.
    // After activity at 50 the next prompt comes at 650.
    const double silence = elapsed - lastActivityElapsedSeconds.value_or(0.0);
    if (silence < silenceLimitSeconds)
        return SilencePromptDecision::none;
    hasPromptedSinceLastActivity = true;
    return SilencePromptDecision::prompt;
}

void SilencePromptTracker::arm(double limitSeconds)
{
    silenceLimitSeconds = std::max(0.0, limitSeconds);
    lastActivityElapsedSeconds.reset();
    hasPromptedSinceLastActivity = false;
}

} // namespace rezuror
