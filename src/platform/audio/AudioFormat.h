#pragma once

#include <cstdint>
#include <optional>

namespace rezuror::platform {

// The sample layouts code can address directly; everything else is `otherFormat` and is
// read, where it is read at all, through its stream description.
enum class AudioCommonFormat { otherFormat, pcmFloat32, pcmFloat64, pcmInt16, pcmInt32 };

// Bits of AudioStreamDescription::formatFlags.
namespace AudioFormatFlags {
inline constexpr std::uint32_t isFloat = 1u << 0;
inline constexpr std::uint32_t isBigEndian = 1u << 1;
inline constexpr std::uint32_t isSignedInteger = 1u << 2;
inline constexpr std::uint32_t isPacked = 1u << 3;
inline constexpr std::uint32_t isNonInterleaved = 1u << 5;
} // namespace AudioFormatFlags

// Linear PCM layout of a stream. For non-interleaved data bytesPerFrame describes one
// channel's plane; for interleaved data one frame of all channels.
struct AudioStreamDescription {
    double sampleRate = 0;
    std::uint32_t formatFlags = 0;
    std::uint32_t bytesPerFrame = 0;
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;

    bool operator==(const AudioStreamDescription&) const = default;
};

class AudioFormat {
public:
    // Float32, one plane per channel: what capture delivers.
    static std::optional<AudioFormat> standard(double sampleRate, std::uint32_t channelCount);
    static std::optional<AudioFormat> make(AudioCommonFormat commonFormat, double sampleRate,
                                           std::uint32_t channelCount, bool interleaved);
    // Any linear PCM layout (24-bit, big-endian, ...). No value for a description that
    // names no channels or no sample width.
    static std::optional<AudioFormat> fromStreamDescription(const AudioStreamDescription& description);

    AudioCommonFormat commonFormat() const { return commonFormat_; }
    double sampleRate() const { return description_.sampleRate; }
    std::uint32_t channelCount() const { return description_.channelsPerFrame; }
    bool isInterleaved() const
    {
        return (description_.formatFlags & AudioFormatFlags::isNonInterleaved) == 0;
    }
    const AudioStreamDescription& streamDescription() const { return description_; }

    bool operator==(const AudioFormat&) const = default;

private:
    AudioFormat(AudioCommonFormat commonFormat, const AudioStreamDescription& description)
        : commonFormat_(commonFormat), description_(description)
    {
    }

    AudioCommonFormat commonFormat_;
    AudioStreamDescription description_;
};

} // namespace rezuror::platform
