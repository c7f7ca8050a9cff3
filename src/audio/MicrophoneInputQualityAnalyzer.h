#pragma once

#include "audio/MicrophoneInputQualityAssessment.h"
#include "audio/RunningPercentile.h"
#include "platform/audio/AudioPCMBuffer.h"

#include <mutex>
#include <optional>
#include <span>

namespace rezuror {

// Judges from the levels of the buffers of one dictation whether the microphone signal is
// usable, too weak or drowned in background noise. Every level of the dictation counts;
// the percentiles are kept up to date as buffers arrive, so a buffer at minute 60 costs
// what one at second 1 does.
class MicrophoneInputQualityAnalyzer final {
public:
    MicrophoneInputQualityAnalyzer();

    void reset();
    // The new assessment when it differs from the last one handed out, otherwise nothing.
    std::optional<MicrophoneInputQualityAssessment> ingest(const platform::AudioPCMBuffer& buffer);

    // The classification over whole lists of levels (any order); nothing when they do not
    // allow one.
    static std::optional<MicrophoneInputQualityAssessment> makeAssessment(std::span<const double> rmsDecibelValues,
                                                                          std::span<const double> peakDecibelValues,
                                                                          double analyzedDurationSeconds);
    // Linear interpolation between the nearest ranks of an ascending list; -120 when empty.
    static double percentile(std::span<const double> ascending, double quantile);

private:
    struct Levels {
        std::size_t count = 0;
        std::size_t activeCount = 0;
        double noiseFloor = 0;
        double speechLevel = 0;
        double peakLevel = 0;
    };
    static std::optional<MicrophoneInputQualityAssessment> classify(const Levels& levels, double duration);

    std::mutex lock_;
    RunningPercentile noiseFloor_{0.2};
    RunningPercentile speechLevel_{0.9};
    RunningPercentile peakLevel_{0.95};
    std::size_t bufferCount_ = 0;
    std::size_t activeBufferCount_ = 0;
    double analyzedDurationSeconds_ = 0;
    std::optional<MicrophoneInputQualityAssessment> lastPublishedAssessment_;
};

} // namespace rezuror
