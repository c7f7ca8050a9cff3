/*
 * Checks how loudness in decibels is measured from audio buffers of several sample formats, and
 * how a decibel value becomes a meter position from 0 to 1. Each level test builds a buffer whose
 * RMS and peak are known beforehand or can be taken from a float copy of the same signal.
 * Measuring gives an optional, empty when a buffer cannot be measured, and the meter mapping
 * accepts that empty value.
 */
#include "audio/PCMLevelNormalization.h"

#include "AudioTestBuffers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace rezuror {
namespace {

using platform::AudioFormat;
namespace AudioFormatFlags = platform::AudioFormatFlags;
using platform::AudioPCMBuffer;
using platform::AudioStreamDescription;

TEST(PCMLevelNormalization, SilenceMeasuresTheFloorNotMinusInfinity)
{
    // The logarithm of zero is minus infinity, so silence is expected at a finite floor of -120
    // dB.
    const auto buffer = test::floatBuffer({std::vector<float>(480, 0.0f), std::vector<float>(480, 0.0f)});
    EXPECT_DOUBLE_EQ(*PCMLevelNormalization::rmsDecibelLevel(*buffer), -120.0);
    EXPECT_DOUBLE_EQ(*PCMLevelNormalization::peakDecibelLevel(*buffer), -120.0);
}

TEST(PCMLevelNormalization, FullScaleSixteenBitIsZeroDecibels)
{
    std::vector<std::int16_t> samples;
    for (int index = 0; index < 200; ++index) {
        // Both extremes must count as exactly full scale. Dividing 32767 by 32768 would leave it
        // about 0.0003 dB below zero, well outside the tolerance of 1e-9.
        samples.push_back(index % 2 == 0 ? std::int16_t(-32768) : std::int16_t(32767));
    }
    const auto buffer = test::int16MonoBuffer(samples, 16000);
    EXPECT_NEAR(*PCMLevelNormalization::rmsDecibelLevel(*buffer), 0.0, 1e-9);
    EXPECT_NEAR(*PCMLevelNormalization::peakDecibelLevel(*buffer), 0.0, 1e-9);
}

TEST(PCMLevelNormalization, FloatAboveFullScaleCountsAsFullScale)
{
    // Unclamped, 1.5 would measure about +3.5 dB.
    const auto buffer = test::monoBuffer({1.5f, 1.5f, -1.5f, 1.5f});
    EXPECT_NEAR(*PCMLevelNormalization::rmsDecibelLevel(*buffer), 0.0, 1e-9);
    EXPECT_NEAR(*PCMLevelNormalization::peakDecibelLevel(*buffer), 0.0, 1e-9);
}

TEST(PCMLevelNormalization, KnownSineLevels)
{
    // A sine of amplitude 0.5: peak -6.02 dB, RMS 3.01 dB below that.
    const auto buffer = test::monoBuffer(test::sine(4800, 1000, 0.5));
    EXPECT_NEAR(*PCMLevelNormalization::peakDecibelLevel(*buffer), -6.0206, 0.01);
    EXPECT_NEAR(*PCMLevelNormalization::rmsDecibelLevel(*buffer), -9.0309, 0.01);
}

TEST(PCMLevelNormalization, BigEndianTwentyFourBitInterleavedMatchesFloat)
{
    const auto left = test::sine(960, 440, 0.7);
    const auto right = test::sine(960, 660, 0.2);
    AudioStreamDescription description;
    description.sampleRate = 48000;
    description.formatFlags = AudioFormatFlags::isSignedInteger | AudioFormatFlags::isBigEndian | AudioFormatFlags::isPacked;
    description.bitsPerChannel = 24;
    description.channelsPerFrame = 2;
    // Two interleaved channels of three bytes each.
    description.bytesPerFrame = 6;
    const auto format = AudioFormat::fromStreamDescription(description);
    ASSERT_TRUE(format);
    // Packed 24-bit samples match none of the common formats, so the levels have to be worked out
    // from the stream description and the raw bytes.
    EXPECT_EQ(format->commonFormat(), platform::AudioCommonFormat::otherFormat);
    auto packed = AudioPCMBuffer::make(*format, 960);
    // Capacity and length are separate: without this call the buffer would count as empty.
    packed->setFrameLength(960);
    std::byte* data = packed->audioBuffer(0).data;
    for (std::size_t frame = 0; frame < 960; ++frame) {
        const float values[2] = {left[frame], right[frame]};
        for (int channel = 0; channel < 2; ++channel) {
            // Scales to the largest positive 24-bit value, 2^23 - 1.
            const auto value = static_cast<std::int32_t>(std::lround(values[channel] * 8388607.0));
            // For example, the right sample of frame 2 starts at byte 2 * 6 + 3 = 15.
            std::byte* at = data + frame * 6 + channel * 3;
            // The most significant byte goes first, so 0x123456 is stored as 12 34 56. Masking
            // keeps the two's complement bytes of negative values: -1 becomes ff ff ff.
            at[0] = static_cast<std::byte>((value >> 16) & 0xff);
            at[1] = static_cast<std::byte>((value >> 8) & 0xff);
            at[2] = static_cast<std::byte>(value & 0xff);
        }
    }
    const auto reference = test::floatBuffer({left, right});
    // The tolerance absorbs the rounding to 24 bits; a wrong byte order or channel offset would
    // miss it by far.
    EXPECT_NEAR(*PCMLevelNormalization::rmsDecibelLevel(*packed), *PCMLevelNormalization::rmsDecibelLevel(*reference),
                0.001);
    EXPECT_NEAR(*PCMLevelNormalization::peakDecibelLevel(*packed),
                *PCMLevelNormalization::peakDecibelLevel(*reference), 0.001);
}

TEST(PCMLevelNormalization, SixtyFourBitFloatGoesThroughTheRawPath)
{
    const auto format = AudioFormat::make(platform::AudioCommonFormat::pcmFloat64, 48000, 1, false);
    auto buffer = AudioPCMBuffer::make(*format, 4);
    buffer->setFrameLength(4);
    const double samples[4] = {0.25, -0.25, 0.25, -0.25};
    std::memcpy(buffer->audioBuffer(0).data, samples, sizeof samples);
    // All four samples have the magnitude 0.25, so the RMS is 0.25 as well, about -12.04 dB.
    EXPECT_NEAR(*PCMLevelNormalization::rmsDecibelLevel(*buffer), 20 * std::log10(0.25), 1e-9);
}

TEST(PCMLevelNormalization, UnsignedEightBitAndEmptyBuffersGiveNothing)
{
    AudioStreamDescription description;
    description.sampleRate = 8000;
    // Neither the signed integer nor a float flag is set, which makes these samples unsigned.
    description.formatFlags = AudioFormatFlags::isPacked;
    description.bitsPerChannel = 8;
    description.channelsPerFrame = 1;
    description.bytesPerFrame = 1;
    auto unsignedBuffer = AudioPCMBuffer::make(*AudioFormat::fromStreamDescription(description), 16);
    unsignedBuffer->setFrameLength(16);
    // An unsupported format gives no value, not the silence floor, so callers can tell
    // "unmeasured" from "silent".
    EXPECT_FALSE(PCMLevelNormalization::rmsDecibelLevel(*unsignedBuffer));
    EXPECT_FALSE(PCMLevelNormalization::peakDecibelLevel(*unsignedBuffer));

    // Has room for 16 frames but holds none, as its length is never set.
    auto empty = AudioPCMBuffer::make(*AudioFormat::standard(48000, 1), 16);
    EXPECT_FALSE(PCMLevelNormalization::rmsDecibelLevel(*empty));
    EXPECT_FALSE(PCMLevelNormalization::peakDecibelLevel(*empty));
}

// An empty decibels value stands for a buffer that could not be measured.
struct MeterCase {
    std::optional<double> decibels;
    double level;

    friend void PrintTo(const MeterCase& c, std::ostream* os)
    {
        *os << (c.decibels ? std::to_string(*c.decibels) + " dB" : std::string("unmeasured"));
    }
};

class MeterLevelScale : public ::testing::TestWithParam<MeterCase> {};

TEST_P(MeterLevelScale, MapsDecibelsToZeroOne)
{
    EXPECT_NEAR(PCMLevelNormalization::meterLevel(GetParam().decibels), GetParam().level, 1e-12);
}

// The scale is linear from -60 dB to 0 dB: -15 gives (-15 + 60) / 60 = 0.75. Values beyond either
// end, such as -61 and 6, are clamped, and an unmeasured level rests at 0.
INSTANTIATE_TEST_SUITE_P(Levels, MeterLevelScale,
                         ::testing::Values(MeterCase{-120.0, 0.0}, MeterCase{-60.0, 0.0}, MeterCase{-61.0, 0.0},
                                           MeterCase{-30.0, 0.5}, MeterCase{-15.0, 0.75}, MeterCase{0.0, 1.0},
                                           MeterCase{6.0, 1.0}, MeterCase{std::nullopt, 0.0}));

} // namespace
} // namespace rezuror
