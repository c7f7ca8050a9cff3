/*
 * Builds small in-memory PCM buffers from plain sample lists, and sine tones to fill them, so that
 * audio tests can state their input as numbers. Tones go into the mono or the many-channel float
 * builder, while a separate builder makes 16-bit integer input.
 */
#pragma once

#include "platform/audio/AudioPCMBuffer.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace rezuror::test {

// A float32 buffer with one plane per channel, filled from per-channel sample lists of
// equal length.
inline platform::AudioPCMBufferPtr floatBuffer(const std::vector<std::vector<float>>& channels, double rate = 48000)
{
    // The first channel sets the frame count for all of them, so the outer list must not be empty
    // and no later channel may be shorter.
    const auto frames = static_cast<std::uint32_t>(channels.front().size());
    auto buffer = platform::AudioPCMBuffer::make(
        *platform::AudioFormat::standard(rate, static_cast<std::uint32_t>(channels.size())), frames);
    // The count given to make is only room; without this call the buffer counts as empty.
    buffer->setFrameLength(frames);
    for (std::uint32_t channel = 0; channel < channels.size(); ++channel) {
        float* plane = buffer->floatChannelData(channel);
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            plane[frame] = channels[channel][frame];
        }
    }
    return buffer;
}

inline platform::AudioPCMBufferPtr monoBuffer(const std::vector<float>& samples, double rate = 48000)
{
    return floatBuffer({samples}, rate);
}

// startFrame shifts the phase so that a tone can run on over several buffers: 4800 gives the
// samples that follow the first 4800 frames.
inline std::vector<float> sine(std::size_t frames, double frequency, double amplitude, double rate = 48000,
                               std::size_t startFrame = 0)
{
    std::vector<float> samples(frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        samples[frame] = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(frame + startFrame) / rate));
    }
    return samples;
}

inline platform::AudioPCMBufferPtr int16MonoBuffer(const std::vector<std::int16_t>& samples, double rate)
{
    auto buffer = platform::AudioPCMBuffer::make(
        *platform::AudioFormat::make(platform::AudioCommonFormat::pcmInt16, rate, 1, true),
        static_cast<std::uint32_t>(samples.size()));
    buffer->setFrameLength(static_cast<std::uint32_t>(samples.size()));
    for (std::size_t index = 0; index < samples.size(); ++index) {
        buffer->int16ChannelData(0)[index] = samples[index];
    }
    return buffer;
}

} // namespace rezuror::test
