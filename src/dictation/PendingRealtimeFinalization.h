#pragma once

#include "cloud/LiveCloudTranscriptionPipeline.h"
#include "dictation/ActiveDictationUtterance.h"

#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace rezuror {

// Decides whether a stopped utterance's live stream or its deadline ends the utterance: the
// first claim wins.
struct RealtimeFinalizationArbiter {
    std::mutex lock;
    std::chrono::steady_clock::time_point cutoff;
    bool isClaimed = false;
    // The stream's ending claims only up to the cutoff, the deadline at any time.
    bool claim(bool onlyUpToCutoff);
};

// A stopped utterance whose live stream races the deadline for its final text.
struct PendingRealtimeFinalization {
    std::shared_ptr<LiveCloudTranscribing> pipeline;
    double inputDuration = 0;
    ActiveDictationUtterance utterance;
    std::optional<QString> recordingURL;
    std::shared_ptr<RealtimeFinalizationArbiter> arbiter;
};

} // namespace rezuror
