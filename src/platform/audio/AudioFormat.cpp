/*
 * Builds audio formats that hold a consistent pair: a sample layout code can address, and the
 * stream description behind it. One path derives the description from a chosen layout, the other
 * classifies a description that came from elsewhere. Both return no value for zero channels or a
 * sample rate that is not positive.
 */
#include "platform/audio/AudioFormat.h"

namespace rezuror::platform {

namespace {

AudioCommonFormat commonFormatOf(const AudioStreamDescription& description)
{
    const bool bigEndian = (description.formatFlags & AudioFormatFlags::isBigEndian) != 0;
    if (bigEndian) {
        return AudioCommonFormat::otherFormat;
    }
    // Without interleaving a frame covers one channel's plane, so the size check below must count
    // one channel whatever the stream has.
    const std::uint32_t channelsInFrame =
        (description.formatFlags & AudioFormatFlags::isNonInterleaved) != 0 ? 1 : description.channelsPerFrame;
    // Only packed samples can be addressed as typed arrays.
    if (channelsInFrame == 0 || description.bytesPerFrame != channelsInFrame * description.bitsPerChannel / 8) {
        // Stereo 24-bit samples in 4-byte slots have 8 bytes per frame, not 2 * 24 / 8 = 6, and
        // end here. The sizes decide this; the isPacked flag is not consulted.
        return AudioCommonFormat::otherFormat;
    }
    // Float is tested first, so a description with both sample type flags is treated as float.
    if ((description.formatFlags & AudioFormatFlags::isFloat) != 0) {
        if (description.bitsPerChannel == 32) {
            return AudioCommonFormat::pcmFloat32;
        }
        if (description.bitsPerChannel == 64) {
            return AudioCommonFormat::pcmFloat64;
        }
        return AudioCommonFormat::otherFormat;
    }
    if ((description.formatFlags & AudioFormatFlags::isSignedInteger) != 0) {
        if (description.bitsPerChannel == 16) {
            return AudioCommonFormat::pcmInt16;
        }
        if (description.bitsPerChannel == 32) {
            return AudioCommonFormat::pcmInt32;
        }
    }
    // Reached by packed signed samples of other widths, such as 24-bit, and by samples flagged
    // neither float nor signed.
    return AudioCommonFormat::otherFormat;
}

} // namespace

std::optional<AudioFormat> AudioFormat::standard(double sampleRate, std::uint32_t channelCount)
{
    return make(AudioCommonFormat::pcmFloat32, sampleRate, channelCount, false);
}

std::optional<AudioFormat> AudioFormat::make(AudioCommonFormat commonFormat, double sampleRate,
                                             std::uint32_t channelCount, bool interleaved)
{
    std::uint32_t bits = 0;
    std::uint32_t flags = AudioFormatFlags::isPacked;
    switch (commonFormat) {
    case AudioCommonFormat::pcmFloat32:
        bits = 32;
        flags |= AudioFormatFlags::isFloat;
        break;
    case AudioCommonFormat::pcmFloat64:
        bits = 64;
        flags |= AudioFormatFlags::isFloat;
        break;
    case AudioCommonFormat::pcmInt16:
        bits = 16;
        flags |= AudioFormatFlags::isSignedInteger;
        break;
    case AudioCommonFormat::pcmInt32:
        bits = 32;
        flags |= AudioFormatFlags::isSignedInteger;
        break;
    case AudioCommonFormat::otherFormat:
        return std::nullopt;
    }
    // Written as a negated comparison so that a NaN rate is rejected too.
    if (channelCount == 0 || !(sampleRate > 0)) {
        return std::nullopt;
    }
    if (!interleaved) {
        flags |= AudioFormatFlags::isNonInterleaved;
    }
    AudioStreamDescription description;
    description.sampleRate = sampleRate;
    description.formatFlags = flags;
    description.bitsPerChannel = bits;
    description.channelsPerFrame = channelCount;
    // Stereo Float32 gives 2 * 32 / 8 = 8 bytes interleaved, but 4 with one plane per channel.
    description.bytesPerFrame = (interleaved ? channelCount : 1) * bits / 8;
    return AudioFormat(commonFormat, description);
}

std::optional<AudioFormat> AudioFormat::fromStreamDescription(const AudioStreamDescription& description)
{
    if (description.channelsPerFrame == 0 || description.bitsPerChannel == 0 || description.bytesPerFrame == 0 ||
        !(description.sampleRate > 0)) {
        return std::nullopt;
    }
    // An unrecognised layout is still a valid format: it becomes otherFormat and keeps its
    // description unchanged.
    return AudioFormat(commonFormatOf(description), description);
}

} // namespace rezuror::platform
