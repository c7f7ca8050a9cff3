/*
 * Conditions one capture buffer at a time into a new mono buffer. The first pass averages the
 * active channels, filters the result and measures its peak and RMS; the second applies a gain
 * derived from those and clamps. The previous filter input and output, the smoothed gain and the
 * last sample rate persist between calls under the lock, so buffers of one stream must arrive in
 * order, with reset before an unrelated stream.
 */
#include "audio/MicrophoneInputConditioner.h"

#include "audio/AudioPCMBufferCopying.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rezuror {

using platform::AudioCommonFormat;
using platform::AudioFormat;
using platform::AudioPCMBuffer;

MicrophoneInputConditioner::MicrophoneInputConditioner()
    : MicrophoneInputConditioner(Configuration{})
{
}

MicrophoneInputConditioner::MicrophoneInputConditioner(Configuration configuration)
    : configuration_(configuration)
{
}

void MicrophoneInputConditioner::reset()
{
    std::lock_guard guard(lock_);
    previousHighPassInput_ = 0;
    previousHighPassOutput_ = 0;
    smoothedGain_ = 1.0f;
    previousSampleRate_.reset();
}

// Measures each channel's RMS and keeps those at or above the ratio times the loudest. With levels
// 0.20, 0.08 and 0.06 and a ratio of 0.35 the threshold is 0.07, so channels 0 and 1 are kept.
std::vector<std::uint32_t> MicrophoneInputConditioner::activeChannelIndexes(std::span<const float* const> sourceChannels,
                                                                            std::uint32_t channelCount,
                                                                            std::uint32_t frameCount,
                                                                            std::uint32_t stride, float inclusionRatio)
{
    std::vector<std::uint32_t> all(channelCount);
    for (std::uint32_t channel = 0; channel < channelCount; ++channel) {
        all[channel] = channel;
    }
    if (channelCount < 2) {
        return {0};
    }
    std::vector<double> levels(channelCount, 0.0);
    double loudest = 0;
    for (std::uint32_t channel = 0; channel < channelCount; ++channel) {
        const float* samples = sourceChannels[channel];
        double sum = 0;
        for (std::uint32_t frame = 0; frame < frameCount; ++frame) {
            const double sample = samples[static_cast<std::size_t>(frame) * stride];
            sum += sample * sample;
        }
        levels[channel] = std::sqrt(sum / frameCount);
        loudest = std::max(loudest, levels[channel]);
    }
    if (!(loudest > 0)) {
        return all;
    }
    std::vector<std::uint32_t> active;
    for (std::uint32_t channel = 0; channel < channelCount; ++channel) {
        if (levels[channel] >= static_cast<double>(inclusionRatio) * loudest) {
            active.push_back(channel);
        }
    }
    // A ratio above 1 would exclude even the loudest channel; falling back to all keeps the caller
    // from dividing by zero channels.
    return active.empty() ? all : active;
}

platform::AudioPCMBufferPtr MicrophoneInputConditioner::condition(const AudioPCMBuffer& buffer)
{
    if (buffer.frameLength() == 0) {
        return nullptr;
    }
    const AudioFormat& format = buffer.format();
    // This path returns before the lock and leaves the filter and gain state as they were.
    if (format.commonFormat() != AudioCommonFormat::pcmFloat32 || format.isInterleaved() ||
        buffer.floatChannelData(0) == nullptr) {
        return AudioPCMBufferCopying::copy(buffer);
    }

    std::lock_guard guard(lock_);
    const double rate = std::max(format.sampleRate(), 1.0);
    // The filter's history belongs to samples spaced at the old rate, so a new rate starts afresh
    // with neutral gain.
    if (previousSampleRate_ && *previousSampleRate_ != rate) {
        previousHighPassInput_ = 0;
        previousHighPassOutput_ = 0;
        smoothedGain_ = 1.0f;
    }
    previousSampleRate_ = rate;

    const std::uint32_t frames = buffer.frameLength();
    const std::uint32_t channels = format.channelCount();
    if (frames == 0 || channels == 0) {
        return nullptr;
    }
    const auto outputFormat = AudioFormat::standard(rate, 1);
    if (!outputFormat) {
        return nullptr;
    }
    auto output = AudioPCMBuffer::make(*outputFormat, frames);
    if (!output) {
        return nullptr;
    }
    output->setFrameLength(frames);
    const std::uint32_t stride = std::max<std::uint32_t>(1, buffer.stride());

    // A capture buffer has a handful of channels; the pointers live on the stack.
    constexpr std::uint32_t maximumChannels = 64;
    const float* sources[maximumChannels];
    // Channels past the 64th are left out of both the measurement and the mix.
    const std::uint32_t usable = std::min(channels, maximumChannels);
    for (std::uint32_t channel = 0; channel < usable; ++channel) {
        sources[channel] = buffer.floatChannelData(channel);
    }
    const std::vector<std::uint32_t> active = activeChannelIndexes(
        std::span<const float* const>(sources, usable), usable, frames, stride,
        configuration_.activeChannelInclusionRatio);

    const double rc = 1.0 / (2.0 * std::numbers::pi * configuration_.highPassCutoffHz);
    // alpha is RC / (RC + sample period). At 80 Hz, RC is about 0.00199 s, giving about 0.990 at
    // 48 kHz and 0.970 at 16 kHz.
    const auto alpha = static_cast<float>(rc / (rc + 1.0 / rate));
    const auto activeCount = static_cast<float>(active.size());

    float* out = output->floatChannelData(0);
    float peak = 0;
    double sumOfSquares = 0;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const std::size_t offset = static_cast<std::size_t>(frame) * stride;
        float mixed = 0;
        for (const std::uint32_t channel : active) {
            mixed += sources[channel][offset];
        }
        // Averaging rather than summing keeps the level independent of how many channels are
        // active.
        mixed /= activeCount;
        // Only the change in input enters the filter, so a constant offset adds nothing new and
        // the output decays by alpha each frame.
        const float filtered = alpha * (previousHighPassOutput_ + mixed - previousHighPassInput_);
        previousHighPassInput_ = mixed;
        previousHighPassOutput_ = filtered;
        out[frame] = filtered;
        peak = std::max(peak, std::abs(filtered));
        sumOfSquares += static_cast<double>(filtered * filtered);
    }

    const auto rms = static_cast<float>(std::sqrt(sumOfSquares / frames));
    float targetGain = 1.0f;
    // A buffer under the RMS floor aims for gain 1, so faint background noise is not raised.
    // Otherwise a peak of 0.40 asks for 0.55 / 0.40 = 1.375, a peak of 0.11 asks for 5 and is held
    // to 2.2, and a peak of 0.80 stays at 1.
    if (rms >= configuration_.minimumRMSForGain && peak > 0 && configuration_.targetPeakLevel / peak >= 1.0f) {
        targetGain = std::min(configuration_.targetPeakLevel / peak, configuration_.maximumGain);
    }
    // Smoothing runs once per buffer, so its pace depends on buffer length. From 1.0 towards 2.2
    // with factor 0.85, the gain becomes 0.33 + 0.85 = 1.18, then about 1.33.
    smoothedGain_ = targetGain * (1.0f - configuration_.gainSmoothingFactor) +
                    smoothedGain_ * configuration_.gainSmoothingFactor;

    const float gain = smoothedGain_;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const float scaled = out[frame] * gain;
        // The stored filter state holds the unscaled output, so neither gain nor clamping feeds
        // into the next buffer's filtering.
        out[frame] = scaled <= -0.98f ? -0.98f : (scaled > 0.98f ? 0.98f : scaled);
    }
    return output;
}

} // namespace rezuror
