#pragma once

#include "platform/audio/AudioFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rezuror::platform {

// One block of PCM samples in a given format: one plane per channel for non-interleaved
// formats, a single plane for interleaved ones. Planes hold frameCapacity frames; the
// first frameLength of them are valid.
class AudioPCMBuffer {
public:
    struct AudioBuffer {
        std::uint32_t numberChannels = 0;
        std::uint32_t dataByteSize = 0;
        std::byte* data = nullptr;
    };

    // No buffer for a capacity of 0.
    static std::shared_ptr<AudioPCMBuffer> make(const AudioFormat& format, std::uint32_t frameCapacity);

    const AudioFormat& format() const { return format_; }
    std::uint32_t frameCapacity() const { return frameCapacity_; }
    std::uint32_t frameLength() const { return frameLength_; }
    // Clamped to the capacity; the planes' byte sizes follow.
    void setFrameLength(std::uint32_t frames);

    // Distance in elements between two samples of one channel.
    std::uint32_t stride() const { return format_.isInterleaved() ? format_.channelCount() : 1; }

    // Typed views of channel `channel`: null when the format is not of that type or the
    // channel does not exist. Sample j of the channel is element j * stride().
    float* floatChannelData(std::uint32_t channel);
    const float* floatChannelData(std::uint32_t channel) const;
    std::int16_t* int16ChannelData(std::uint32_t channel);
    const std::int16_t* int16ChannelData(std::uint32_t channel) const;
    std::int32_t* int32ChannelData(std::uint32_t channel);
    const std::int32_t* int32ChannelData(std::uint32_t channel) const;

    // The raw planes, as a buffer list.
    std::uint32_t bufferCount() const { return static_cast<std::uint32_t>(buffers_.size()); }
    AudioBuffer& audioBuffer(std::uint32_t index) { return buffers_[index]; }
    const AudioBuffer& audioBuffer(std::uint32_t index) const { return buffers_[index]; }

private:
    AudioPCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity);
    std::byte* planeFor(AudioCommonFormat wanted, std::uint32_t channel, std::size_t sampleBytes) const;

    AudioFormat format_;
    std::uint32_t frameCapacity_;
    std::uint32_t frameLength_ = 0;
    std::vector<std::byte> storage_;
    std::vector<AudioBuffer> buffers_;
};

using AudioPCMBufferPtr = std::shared_ptr<AudioPCMBuffer>;

} // namespace rezuror::platform
