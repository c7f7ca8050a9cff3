#pragma once

#include <optional>

namespace rezuror {

enum class SilencePromptDecision { none, prompt };

// Raises one prompt per stretch of silence while a session records, so that the user can stop
// and summarise. Levels are normalised input levels (0 silence, 1 full scale); elapsed times
// are seconds since the session started.
struct SilencePromptTracker {
    double silenceLimitSeconds = 0; // 0 or less: never prompts
    double activityLevelThreshold = 0.1;
    std::optional<double> lastActivityElapsedSeconds;
    bool hasPromptedSinceLastActivity = false;

    bool operator==(const SilencePromptTracker&) const = default;

    // After a prompt it stays quiet until a sample reaches the threshold again.
    SilencePromptDecision ingest(double elapsedSeconds, double level);
    // Arms for a new session (a negative limit counts as off); the threshold keeps its value.
    void arm(double limitSeconds);
};

} // namespace rezuror
