/*
 * Measures the loudness of a PCM buffer in decibels. measure chooses a reader by sample format:
 * typed channel pointers for 32-bit float and 16- or 32-bit integers, a walk over raw bytes for
 * the rest. Both readers feed clamped samples into an Accumulator, from which rmsDecibelLevel and
 * peakDecibelLevel derive their results, each with its own pass over the buffer. Channels are
 * pooled, so a silent channel lowers the RMS of a loud one but not the peak. No state is kept
 * between calls.
 */
#include "audio/PCMLevelNormalization.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace rezuror::PCMLevelNormalization {

using platform::AudioCommonFormat;
namespace AudioFormatFlags = platform::AudioFormatFlags;
using platform::AudioPCMBuffer;

namespace {

// Keeps log10 away from 0, where it yields minus infinity; 20 x log10(0.000001) is -120 dB.
constexpr double amplitudeFloor = 0.000001;

double decibels(double amplitude)
{
    return 20.0 * std::log10(std::max(amplitude, amplitudeFloor));
}

// Integers are divided by their largest positive value, so the most negative one lands just
// outside the range: -32768 / 32767 is about -1.00003. Float samples can exceed full scale as
// well. Clamping keeps both at 0 dB or below.
double clampUnit(double value)
{
    return std::clamp(value, -1.0, 1.0);
}

struct Accumulator {
    double sumOfSquares = 0;
    double peak = 0;
    std::uint64_t count = 0;

    void add(double sample)
    {
        sumOfSquares += sample * sample;
        peak = std::max(peak, std::abs(sample));
        ++count;
    }
};

// The member pointer selects the channel accessor and normalize maps a sample to -1...1, so one
// loop serves the three typed formats.
template <typename Sample, typename Normalize>
bool accumulateTyped(const AudioPCMBuffer& buffer, const Sample* (AudioPCMBuffer::*channelData)(std::uint32_t) const,
                     Normalize normalize, Accumulator& accumulator)
{
    const std::uint32_t frames = buffer.frameLength();
    const std::uint32_t channels = buffer.format().channelCount();
    const std::uint32_t stride = std::max<std::uint32_t>(1, buffer.stride());
    // All channels are checked before the first sample is added, so a failure leaves the
    // accumulator untouched.
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        if ((buffer.*channelData)(channel) == nullptr) {
            return false;
        }
    }
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        const Sample* samples = (buffer.*channelData)(channel);
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            accumulator.add(normalize(samples[static_cast<std::size_t>(frame) * stride]));
        }
    }
    return true;
}

// Reads one sample of `bytes` bytes as its description says; no value when the layout is
// not one we read.
std::optional<double> normalizedSample(const std::byte* data, std::uint32_t bits, std::uint32_t flags)
{
    const bool isFloat = (flags & AudioFormatFlags::isFloat) != 0;
    const bool bigEndian = (flags & AudioFormatFlags::isBigEndian) != 0;
    const std::uint32_t bytes = bits / 8;
    unsigned char raw[8] = {};
    // Rejects samples narrower than one byte or wider than the 8-byte scratch array, which the
    // copy below would overrun.
    if (bytes == 0 || bytes > sizeof raw) {
        return std::nullopt;
    }
    // Copying bytes avoids reading a wider type from an address that may not be aligned for it.
    std::memcpy(raw, data, bytes);
    // Assemble as little-endian whatever the host; big-endian samples are reversed first.
    if (bigEndian) {
        // Big-endian 40 00 (hex) becomes 00 40 and assembles to 0x4000 = 16384, which is about 0.5
        // after scaling.
        std::reverse(raw, raw + bytes);
    }
    std::uint64_t value = 0;
    for (std::uint32_t index = 0; index < bytes; ++index) {
        value |= static_cast<std::uint64_t>(raw[index]) << (8 * index);
    }
    // The float flag decides first: the same 32 bits would give a quite different value if read as
    // an integer.
    if (isFloat) {
        if (bits == 32) {
            return clampUnit(std::bit_cast<float>(static_cast<std::uint32_t>(value)));
        }
        if (bits == 64) {
            return clampUnit(std::bit_cast<double>(value));
        }
        return std::nullopt;
    }
    switch (bits) {
    case 16:
        return clampUnit(static_cast<std::int16_t>(value) / 32767.0);
    case 24: {
        std::int32_t signedValue = static_cast<std::int32_t>(value & 0xffffff);
        // Bit 23 is the sign of a 24-bit sample and has to be extended by hand: 0xffffff is
        // 16777215, and subtracting 16777216 gives -1.
        if ((signedValue & 0x800000) != 0) {
            signedValue -= 0x1000000;
        }
        return clampUnit(signedValue / 8388607.0);
    }
    case 32:
        return clampUnit(static_cast<std::int32_t>(value) / 2147483647.0);
    default:
        return std::nullopt;
    }
}

// The walker for layouts without typed access. True when any sample was read.
bool forEachNormalizedSampleUsingAudioBufferList(const AudioPCMBuffer& buffer, Accumulator& accumulator)
{
    const auto& description = buffer.format().streamDescription();
    const std::uint32_t frames = buffer.frameLength();
    const std::uint32_t channels = buffer.format().channelCount();
    const std::uint32_t bits = description.bitsPerChannel;
    const std::uint32_t flags = description.formatFlags;
    if (frames == 0 || channels == 0 || bits == 0) {
        return false;
    }
    // With neither flag set the samples are unsigned integers, whose silence is not at zero, so
    // they are not measured.
    if ((flags & (AudioFormatFlags::isFloat | AudioFormatFlags::isSignedInteger)) == 0) {
        return false;
    }
    // A frame spans at least one sample, even when the description gives 0 bytes per frame: 16
    // bits then still advance by 2.
    const std::uint32_t frameStride =
        bits < 8 ? std::max<std::uint32_t>(1, description.bytesPerFrame) : std::max(description.bytesPerFrame, bits / 8);
    bool readAny = false;
    const auto take = [&](const std::byte* at) {
        if (const auto sample = normalizedSample(at, bits, flags)) {
            accumulator.add(*sample);
            readAny = true;
        }
    };
    if (buffer.format().isInterleaved()) {
        if (buffer.bufferCount() == 0 || buffer.audioBuffer(0).data == nullptr) {
            return false;
        }
        const std::byte* data = buffer.audioBuffer(0).data;
        // For packed 24-bit stereo with 6 bytes per frame the step is 3, so channel 1 of frame 10
        // starts at byte 10 x 6 + 3 = 63.
        const std::uint32_t channelStep = std::max<std::uint32_t>(1, frameStride / channels);
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            for (std::uint32_t channel = 0; channel < channels; ++channel) {
                take(data + static_cast<std::size_t>(frame) * frameStride + channel * channelStep);
            }
        }
        return readAny;
    }
    const std::uint32_t sampleBytes = std::max<std::uint32_t>(1, bits / 8);
    // Taking the smaller count keeps the loop within the buffers that exist.
    const std::uint32_t planes = std::min(buffer.bufferCount(), channels);
    for (std::uint32_t plane = 0; plane < planes; ++plane) {
        const std::byte* data = buffer.audioBuffer(plane).data;
        // An absent plane is skipped and the others still count, whereas accumulateTyped gives up
        // on the whole buffer.
        if (data == nullptr) {
            continue;
        }
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            take(data + static_cast<std::size_t>(frame) * sampleBytes);
        }
    }
    return readAny;
}

std::optional<Accumulator> measure(const AudioPCMBuffer& buffer)
{
    if (buffer.frameLength() == 0 || buffer.format().channelCount() == 0) {
        return std::nullopt;
    }
    Accumulator accumulator;
    bool read = false;
    switch (buffer.format().commonFormat()) {
    case AudioCommonFormat::pcmFloat32:
        read = accumulateTyped<float>(buffer, &AudioPCMBuffer::floatChannelData,
                                      [](float sample) { return clampUnit(sample); }, accumulator);
        break;
    case AudioCommonFormat::pcmInt16:
        read = accumulateTyped<std::int16_t>(buffer, &AudioPCMBuffer::int16ChannelData,
                                             [](std::int16_t sample) { return clampUnit(sample / 32767.0); },
                                             accumulator);
        break;
    case AudioCommonFormat::pcmInt32:
        read = accumulateTyped<std::int32_t>(buffer, &AudioPCMBuffer::int32ChannelData,
                                             [](std::int32_t sample) { return clampUnit(sample / 2147483647.0); },
                                             accumulator);
        break;
    // 64-bit floats share the byte walk, since normalizedSample can decode them.
    case AudioCommonFormat::pcmFloat64:
    case AudioCommonFormat::otherFormat:
        read = forEachNormalizedSampleUsingAudioBufferList(buffer, accumulator);
        break;
    }
    // The callers rely on a non-zero count, because the RMS divides by it.
    if (!read || accumulator.count == 0) {
        return std::nullopt;
    }
    return accumulator;
}

} // namespace

std::optional<double> rmsDecibelLevel(const AudioPCMBuffer& buffer)
{
    const auto measured = measure(buffer);
    if (!measured) {
        return std::nullopt;
    }
    // A constant amplitude of 0.1 gives an RMS of 0.1 and so -20 dB.
    return decibels(std::sqrt(measured->sumOfSquares / static_cast<double>(measured->count)));
}

std::optional<double> peakDecibelLevel(const AudioPCMBuffer& buffer)
{
    const auto measured = measure(buffer);
    if (!measured) {
        return std::nullopt;
    }
    return decibels(measured->peak);
}

double meterLevel(std::optional<double> decibels)
{
    if (!decibels) {
        return 0;
    }
    // -45 dB gives 15 / 60 = 0.25; the clamp takes the -120 dB floor to 0 instead of -1.
    return std::clamp((*decibels + 60.0) / 60.0, 0.0, 1.0);
}

} // namespace rezuror::PCMLevelNormalization
