/*
 * Judges a microphone signal from the loudness of its buffers. ingest measures one buffer, feeds
 * the running percentiles and counters guarded by lock_, and passes a snapshot of them to
 * classify. makeAssessment takes complete lists instead, sorts them and ends in the same classify,
 * so both routes share the thresholds. State builds up until reset clears it, so reset has to run
 * before another dictation is judged.
 */
#include "audio/MicrophoneInputQualityAnalyzer.h"

#include "audio/PCMLevelNormalization.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rezuror {

namespace {

constexpr double minimumDurationSeconds = 1.8;
constexpr double activityThresholdDecibels = -38.0;
// Of 50 buffers, 6 must reach the activity threshold (6 / 50 = 0.12); with 5 the ratio is 0.10 and
// there is no verdict.
constexpr double minimumActivityRatio = 0.12;

} // namespace

MicrophoneInputQualityAnalyzer::MicrophoneInputQualityAnalyzer() = default;

void MicrophoneInputQualityAnalyzer::reset()
{
    std::lock_guard guard(lock_);
    noiseFloor_.clear();
    speechLevel_.clear();
    peakLevel_.clear();
    bufferCount_ = 0;
    activeBufferCount_ = 0;
    analyzedDurationSeconds_ = 0;
    lastPublishedAssessment_.reset();
}

double MicrophoneInputQualityAnalyzer::percentile(std::span<const double> ascending, double quantile)
{
    const std::size_t n = ascending.size();
    if (n == 0) {
        return -120.0;
    }
    if (n == 1) {
        return ascending[0];
    }
    // The fractional rank blends two neighbours. For -50, -40, -30, -25, -20 and quantile 0.9 the
    // position is 3.6, so the result is -25 + 0.6 x 5 = -22.
    const double position = std::clamp(quantile, 0.0, 1.0) * static_cast<double>(n - 1);
    const auto lo = static_cast<std::size_t>(std::floor(position));
    const auto hi = static_cast<std::size_t>(std::ceil(position));
    if (lo == hi) {
        return ascending[lo];
    }
    return ascending[lo] + (position - static_cast<double>(lo)) * (ascending[hi] - ascending[lo]);
}

std::optional<MicrophoneInputQualityAssessment> MicrophoneInputQualityAnalyzer::classify(const Levels& levels,
                                                                                         double duration)
{
    if (duration < minimumDurationSeconds || levels.count == 0) {
        return std::nullopt;
    }
    const double activity = static_cast<double>(levels.activeCount) / static_cast<double>(levels.count);
    if (activity < minimumActivityRatio) {
        return std::nullopt;
    }
    const double contrast = levels.speechLevel - levels.noiseFloor;
    MicrophoneInputQualityStatus status = MicrophoneInputQualityStatus::good;
    // Weak speech is tested first and wins when both conditions hold: peak -20, speech -30 and
    // noise -35 give a contrast of only 5, yet the status is weakSpeech.
    if (levels.peakLevel < -18.0 && levels.speechLevel < -27.0) {
        status = MicrophoneInputQualityStatus::weakSpeech;
    } else if (contrast < 10.0 && levels.noiseFloor > -42.0) {
        status = MicrophoneInputQualityStatus::noisyBackground;
    }
    return MicrophoneInputQualityAssessment{status, duration, levels.speechLevel, levels.noiseFloor, contrast, activity};
}

std::optional<MicrophoneInputQualityAssessment> MicrophoneInputQualityAnalyzer::makeAssessment(
    std::span<const double> rmsDecibelValues, std::span<const double> peakDecibelValues, double analyzedDurationSeconds)
{
    // The lists are parallel, one RMS and one peak per buffer, so unequal lengths give no
    // assessment.
    if (rmsDecibelValues.empty() || rmsDecibelValues.size() != peakDecibelValues.size()) {
        return std::nullopt;
    }
    std::vector<double> rms(rmsDecibelValues.begin(), rmsDecibelValues.end());
    std::vector<double> peaks(peakDecibelValues.begin(), peakDecibelValues.end());
    std::sort(rms.begin(), rms.end());
    std::sort(peaks.begin(), peaks.end());
    Levels levels;
    levels.count = rms.size();
    levels.activeCount = static_cast<std::size_t>(
        std::count_if(rms.begin(), rms.end(), [](double value) { return value >= activityThresholdDecibels; }));
    levels.noiseFloor = percentile(rms, 0.2);
    levels.speechLevel = percentile(rms, 0.9);
    levels.peakLevel = percentile(peaks, 0.95);
    return classify(levels, analyzedDurationSeconds);
}

std::optional<MicrophoneInputQualityAssessment> MicrophoneInputQualityAnalyzer::ingest(
    const platform::AudioPCMBuffer& buffer)
{
    if (buffer.frameLength() == 0) {
        return std::nullopt;
    }
    // Measuring walks all the samples, so it happens before the lock is taken.
    const auto rms = PCMLevelNormalization::rmsDecibelLevel(buffer);
    const auto peak = PCMLevelNormalization::peakDecibelLevel(buffer);
    if (!rms || !peak) {
        return std::nullopt;
    }
    const double duration = buffer.frameLength() / std::max(buffer.format().sampleRate(), 1.0);
    // Written as a negation so that a NaN duration is rejected too; added to the total, it would
    // spoil every later sum.
    if (!(duration > 0)) {
        return std::nullopt;
    }

    // Held through the comparison below, so that a concurrent reset or ingest cannot mix its state
    // into this snapshot.
    std::lock_guard guard(lock_);
    noiseFloor_.insert(*rms);
    speechLevel_.insert(*rms);
    peakLevel_.insert(*peak);
    ++bufferCount_;
    if (*rms >= activityThresholdDecibels) {
        ++activeBufferCount_;
    }
    analyzedDurationSeconds_ += duration;
    const Levels levels{bufferCount_, activeBufferCount_, noiseFloor_.value(), speechLevel_.value(),
                        peakLevel_.value()};
    const auto assessment = classify(levels, analyzedDurationSeconds_);
    // Equality covers all fields, including the duration, which grows with the buffers; an
    // unchanged status alone therefore does not hold back a result. Two missing assessments in a
    // row do compare equal.
    if (assessment == lastPublishedAssessment_) {
        return std::nullopt;
    }
    lastPublishedAssessment_ = assessment;
    return assessment;
}

} // namespace rezuror
