/*
 * Holds the sample memory of one audio block and hands out typed pointers into it. The constructor
 * cuts a single byte vector into one plane per channel, or one plane in all for interleaved
 * formats. The typed accessors go through planeFor, which checks sample type and channel before
 * the pointer is cast. A new buffer has frame length 0, so setFrameLength must run before the
 * planes report any bytes.
 */
#include "platform/audio/AudioPCMBuffer.h"

namespace rezuror::platform {

std::shared_ptr<AudioPCMBuffer> AudioPCMBuffer::make(const AudioFormat& format, std::uint32_t frameCapacity)
{
    if (frameCapacity == 0) {
        return nullptr;
    }
    return std::shared_ptr<AudioPCMBuffer>(new AudioPCMBuffer(format, frameCapacity));
}

AudioPCMBuffer::AudioPCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity)
    : format_(format), frameCapacity_(frameCapacity)
{
    const AudioStreamDescription& description = format.streamDescription();
    const std::uint32_t planes = format.isInterleaved() ? 1 : format.channelCount();
    // Widened before multiplying, so a large capacity is not cut to 32 bits. bytesPerFrame is
    // taken per plane: at 4 bytes and 480 frames a plane has 1920 bytes, and the second plane
    // starts at byte 1920.
    const std::size_t planeBytes = static_cast<std::size_t>(description.bytesPerFrame) * frameCapacity;
    storage_.resize(planeBytes * planes);
    buffers_.resize(planes);
    for (std::uint32_t plane = 0; plane < planes; ++plane) {
        buffers_[plane].numberChannels = format.isInterleaved() ? format.channelCount() : 1;
        // Points into storage_, which must not be resized after this.
        buffers_[plane].data = storage_.data() + planeBytes * plane;
    }
}

void AudioPCMBuffer::setFrameLength(std::uint32_t frames)
{
    frameLength_ = frames < frameCapacity_ ? frames : frameCapacity_;
    const std::uint32_t bytes = format_.streamDescription().bytesPerFrame * frameLength_;
    for (AudioBuffer& buffer : buffers_) {
        buffer.dataByteSize = bytes;
    }
}

std::byte* AudioPCMBuffer::planeFor(AudioCommonFormat wanted, std::uint32_t channel, std::size_t sampleBytes) const
{
    if (format_.commonFormat() != wanted || channel >= format_.channelCount()) {
        return nullptr;
    }
    if (format_.isInterleaved()) {
        // Channel 1 of interleaved floats starts 4 bytes into the plane; stride() then leads to
        // its next sample.
        return buffers_[0].data + channel * sampleBytes;
    }
    return buffers_[channel].data;
}

float* AudioPCMBuffer::floatChannelData(std::uint32_t channel)
{
    return reinterpret_cast<float*>(planeFor(AudioCommonFormat::pcmFloat32, channel, sizeof(float)));
}

const float* AudioPCMBuffer::floatChannelData(std::uint32_t channel) const
{
    return reinterpret_cast<const float*>(planeFor(AudioCommonFormat::pcmFloat32, channel, sizeof(float)));
}

std::int16_t* AudioPCMBuffer::int16ChannelData(std::uint32_t channel)
{
    return reinterpret_cast<std::int16_t*>(planeFor(AudioCommonFormat::pcmInt16, channel, sizeof(std::int16_t)));
}

const std::int16_t* AudioPCMBuffer::int16ChannelData(std::uint32_t channel) const
{
    return reinterpret_cast<const std::int16_t*>(
        planeFor(AudioCommonFormat::pcmInt16, channel, sizeof(std::int16_t)));
}

std::int32_t* AudioPCMBuffer::int32ChannelData(std::uint32_t channel)
{
    return reinterpret_cast<std::int32_t*>(planeFor(AudioCommonFormat::pcmInt32, channel, sizeof(std::int32_t)));
}

const std::int32_t* AudioPCMBuffer::int32ChannelData(std::uint32_t channel) const
{
    return reinterpret_cast<const std::int32_t*>(
        planeFor(AudioCommonFormat::pcmInt32, channel, sizeof(std::int32_t)));
}

} // namespace rezuror::platform
