/*
 * Checks that the conditioner turns planar float microphone input into one mono channel that is
 * high-passed, raised if quiet and clamped, and that it hands back other layouts as plain copies.
 * Expected samples come from a second copy of the filter kept here, times a gain worked out by
 * hand. The conditioner carries filter state and gain from one call to the next, so the order of
 * calls matters, and a test that needs a clean start makes a new conditioner or resets one.
 */
#include "audio/MicrophoneInputConditioner.h"

#include "AudioTestBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rezuror {
namespace {

// The filter on its own, as the conditioner runs it on a mono signal.
std::vector<float> highPass(const std::vector<float>& input, double rate)
{
    // A one-pole RC high-pass with its corner at 80 Hz. At 48000 Hz rc is about 0.00199 s and
    // alpha about 0.9896; a lower rate gives a smaller alpha.
    const double rc = 1.0 / (2.0 * std::numbers::pi * 80.0);
    const auto alpha = static_cast<float>(rc / (rc + 1.0 / rate));
    std::vector<float> output(input.size());
    float previousInput = 0;
    float previousOutput = 0;
    for (std::size_t index = 0; index < input.size(); ++index) {
        // Only the change in the input is added, so a constant input dies away by the factor alpha
        // per frame. Both previous values start at zero, so the result matches a conditioner only
        // from its first buffer or after a reset.
        const float y = alpha * (previousOutput + input[index] - previousInput);
        previousInput = input[index];
        previousOutput = y;
        output[index] = y;
    }
    return output;
}

// Reads channel 0 as one value per frame, which holds for the mono output but would cut
// interleaved data short.
std::vector<float> samplesOf(const platform::AudioPCMBuffer& buffer)
{
    const float* data = buffer.floatChannelData(0);
    return std::vector<float>(data, data + buffer.frameLength());
}

float peakOf(const std::vector<float>& samples)
{
    float peak = 0;
    for (const float sample : samples) {
        peak = std::max(peak, std::abs(sample));
    }
    return peak;
}

TEST(MicrophoneInputConditioner, MonoInputIsFilteredAndGained)
{
    MicrophoneInputConditioner conditioner;
    // A 1 kHz tone of peak 0.1 passes the 80 Hz filter almost untouched and is quiet
    // enough to be raised: target 0.55 / 0.1 capped at 2.2, smoothed from 1.0 to 1.18.
    const auto input = test::sine(4800, 1000, 0.1);
    const auto output = conditioner.condition(*test::monoBuffer(input));
    ASSERT_TRUE(output);
    EXPECT_EQ(output->format().channelCount(), 1u);
    EXPECT_FALSE(output->format().isInterleaved());
    EXPECT_EQ(output->frameLength(), 4800u);
    const auto filtered = highPass(input, 48000);
    // One gain serves the whole buffer. It moves 15% of the way from the old gain to the target:
    // 2.2 x 0.15 + 1.0 x 0.85 = 0.33 + 0.85.
    const float expectedGain = 2.2f * (1.0f - 0.85f) + 1.0f * 0.85f;
    EXPECT_NEAR(expectedGain, 1.18f, 1e-6);
    const auto samples = samplesOf(*output);
    for (std::size_t index = 0; index < samples.size(); ++index) {
        ASSERT_NEAR(samples[index], filtered[index] * expectedGain, 1e-6) << index;
    }
}

TEST(MicrophoneInputConditioner, FilterRemovesRumbleAndDirectCurrent)
{
    MicrophoneInputConditioner conditioner;
    // At alpha 0.9896 the offset shrinks by a factor of e about every 96 frames, so 48000 frames
    // leave nothing that a gain of at most 2.2 could bring back.
    std::vector<float> offset(48000, 0.3f);
    const auto output = conditioner.condition(*test::monoBuffer(offset));
    const auto samples = samplesOf(*output);
    // A constant offset decays to nothing well within a second.
    EXPECT_LT(std::abs(samples.back()), 1e-4);
}

TEST(MicrophoneInputConditioner, SilentSecondChannelIsLeftOutNotAveraged)
{
    // Two conditioners, because a shared one would carry its filter and gain from the first signal
    // into the second.
    MicrophoneInputConditioner stereo;
    MicrophoneInputConditioner mono;
    const auto left = test::sine(960, 500, 0.4);
    std::vector<float> right(960, 0.0f);
    // One sample of 0.01 in 960 gives an RMS of about 0.0003, against a limit of 0.35 x 0.283 =
    // 0.099. Averaging this channel in would halve the left one.
    right[10] = 0.01f; // RMS far below 0.35 x left
    const auto fromStereo = samplesOf(*stereo.condition(*test::floatBuffer({left, right})));
    const auto fromLeft = samplesOf(*mono.condition(*test::monoBuffer(left)));
    ASSERT_EQ(fromStereo.size(), fromLeft.size());
    for (std::size_t index = 0; index < fromLeft.size(); ++index) {
        ASSERT_FLOAT_EQ(fromStereo[index], fromLeft[index]);
    }
}

TEST(MicrophoneInputConditioner, ActiveChannelsAreThoseNearTheLoudest)
{
    // The tones differ only in amplitude, so their RMS values have the same ratios. The limit is
    // equal to an amplitude of 0.35 x 0.5 = 0.175, which 0.2 passes and 0.15 does not.
    const auto loud = test::sine(480, 300, 0.5);
    const auto medium = test::sine(480, 300, 0.2);  // 0.4 of loud: included
    const auto quiet = test::sine(480, 300, 0.15);  // 0.3 of loud: left out
    const std::vector<float> silent(480, 0.0f);
    // The loudest channel is not first, so the expected {1, 2} also shows that the result holds
    // input positions in channel order, not sorted by level.
    const float* four[] = {quiet.data(), loud.data(), medium.data(), silent.data()};
    EXPECT_EQ(MicrophoneInputConditioner::activeChannelIndexes(four, 4, 480, 1, 0.35f),
              (std::vector<std::uint32_t>{1, 2}));
    // With no sound anywhere there is no loudest channel to measure against, so all are kept and
    // the list is never empty.
    const float* allSilent[] = {silent.data(), silent.data(), silent.data()};
    EXPECT_EQ(MicrophoneInputConditioner::activeChannelIndexes(allSilent, 3, 480, 1, 0.35f),
              (std::vector<std::uint32_t>{0, 1, 2}));
    const float* one[] = {quiet.data()};
    EXPECT_EQ(MicrophoneInputConditioner::activeChannelIndexes(one, 1, 480, 1, 0.35f), (std::vector<std::uint32_t>{0}));
}

TEST(MicrophoneInputConditioner, AllZeroInputStaysZeroAndKeepsTheGainAtOne)
{
    MicrophoneInputConditioner conditioner;
    const std::vector<float> zeros(480, 0.0f);
    const auto output = conditioner.condition(*test::floatBuffer({zeros, zeros, zeros}));
    ASSERT_TRUE(output);
    EXPECT_EQ(output->format().channelCount(), 1u);
    EXPECT_EQ(peakOf(samplesOf(*output)), 0.0f);
    // Silence aims at 1.0, so a loud tone next passes with exactly the filter's response.
    const auto tone = test::sine(4800, 1000, 0.8);
    // Zero samples leave the filter state at zero as well, so highPass, which starts from zero,
    // can be compared directly with this second buffer.
    const auto next = samplesOf(*conditioner.condition(*test::monoBuffer(tone)));
    const auto filtered = highPass(tone, 48000);
    for (std::size_t index = 0; index < next.size(); ++index) {
        ASSERT_NEAR(next[index], filtered[index], 1e-6);
    }
}

TEST(MicrophoneInputConditioner, RaisedGainFallsBackTowardsOneWhenSpeechIsLoud)
{
    MicrophoneInputConditioner conditioner;
    const auto quiet = test::sine(4800, 1000, 0.1);
    // Starting at frame 4800 continues the phase of the quiet tone, so only the level changes
    // where the buffers meet.
    const auto loud = test::sine(4800, 1000, 0.8, 48000, 4800);
    conditioner.condition(*test::monoBuffer(quiet));
    const auto second = samplesOf(*conditioner.condition(*test::monoBuffer(loud)));
    // The filter runs on across the two buffers.
    std::vector<float> both = quiet;
    both.insert(both.end(), loud.begin(), loud.end());
    const auto filtered = highPass(both, 48000);
    // 0.14999998f is what 1.0f - 0.85f gives in float. The gain first rises to 1.18, then the loud
    // tone aims at 1.0: 0.15 + 1.18 x 0.85 = 1.153.
    const float firstGain = 2.2f * 0.14999998f + 1.0f * 0.85f;
    const float secondGain = 1.0f * 0.14999998f + firstGain * 0.85f;
    for (std::size_t index = 0; index < second.size(); ++index) {
        ASSERT_NEAR(second[index], std::clamp(filtered[4800 + index] * secondGain, -0.98f, 0.98f), 1e-6);
    }
}

TEST(MicrophoneInputConditioner, LoudInputIsNeverAttenuated)
{
    MicrophoneInputConditioner conditioner;
    // For a peak of 0.8 the plain quotient 0.55 / 0.8 would be 0.69; the target is held at 1.0
    // instead, so the samples must equal the bare filter output.
    const auto input = test::sine(4800, 1000, 0.8);
    const auto samples = samplesOf(*conditioner.condition(*test::monoBuffer(input)));
    const auto filtered = highPass(input, 48000);
    for (std::size_t index = 0; index < samples.size(); ++index) {
        ASSERT_NEAR(samples[index], filtered[index], 1e-6);
    }
}

TEST(MicrophoneInputConditioner, OutputIsClampedJustBelowFullScale)
{
    MicrophoneInputConditioner conditioner;
    // The gain does not go below 1.0, so the tops of a 1.5 tone stay far above the limit and are
    // cut flat at 0.98.
    const auto samples = samplesOf(*conditioner.condition(*test::monoBuffer(test::sine(4800, 2000, 1.5))));
    EXPECT_FLOAT_EQ(peakOf(samples), 0.98f);
}

TEST(MicrophoneInputConditioner, SampleRateChangeStartsFromACleanFilter)
{
    MicrophoneInputConditioner used;
    // This leaves filter history and a raised gain behind. The exact match with a fresh
    // conditioner below shows that a new rate drops both.
    used.condition(*test::monoBuffer(test::sine(4800, 1000, 0.1), 48000));
    MicrophoneInputConditioner fresh;
    const auto input = test::sine(1600, 1000, 0.1, 16000);
    const auto afterChange = samplesOf(*used.condition(*test::monoBuffer(input, 16000)));
    const auto fromFresh = samplesOf(*fresh.condition(*test::monoBuffer(input, 16000)));
    EXPECT_EQ(afterChange, fromFresh);
}

TEST(MicrophoneInputConditioner, ResetForgetsFilterAndGain)
{
    MicrophoneInputConditioner conditioner;
    const auto input = test::sine(4800, 1000, 0.1);
    const auto first = samplesOf(*conditioner.condition(*test::monoBuffer(input)));
    const auto second = samplesOf(*conditioner.condition(*test::monoBuffer(input)));
    // The same input must differ the second time, as the gain has gone on from 1.18 to 1.333;
    // otherwise the check after reset would prove nothing.
    EXPECT_NE(first, second);
    conditioner.reset();
    EXPECT_EQ(samplesOf(*conditioner.condition(*test::monoBuffer(input))), first);
}

TEST(MicrophoneInputConditioner, IntegerAndInterleavedBuffersComeBackAsExactCopies)
{
    MicrophoneInputConditioner conditioner;
    const auto integer = test::int16MonoBuffer({1, -2, 300, -32768, 32767}, 44100);
    const auto copied = conditioner.condition(*integer);
    ASSERT_TRUE(copied);
    // The copy must be a buffer of its own, not the input handed back.
    EXPECT_NE(copied.get(), integer.get());
    EXPECT_EQ(copied->format(), integer->format());
    EXPECT_EQ(copied->frameLength(), 5u);
    // 10 bytes are the five 16-bit samples, with both ends of the range among them.
    EXPECT_EQ(std::memcmp(copied->audioBuffer(0).data, integer->audioBuffer(0).data, 10), 0);

    const auto interleavedFormat = platform::AudioFormat::make(platform::AudioCommonFormat::pcmFloat32, 48000, 2, true);
    auto interleaved = platform::AudioPCMBuffer::make(*interleavedFormat, 3);
    interleaved->setFrameLength(3);
    // Interleaved data keeps both channels in plane 0, so 3 frames are 6 values, or the 24 bytes
    // compared below.
    for (int index = 0; index < 6; ++index) {
        interleaved->floatChannelData(0)[index] = 0.1f * index;
    }
    const auto copy = conditioner.condition(*interleaved);
    EXPECT_EQ(copy->format().channelCount(), 2u);
    EXPECT_TRUE(copy->format().isInterleaved());
    EXPECT_EQ(std::memcmp(copy->audioBuffer(0).data, interleaved->audioBuffer(0).data, 24), 0);
}

TEST(MicrophoneInputConditioner, EmptyBufferGivesNothing)
{
    MicrophoneInputConditioner conditioner;
    // There is room for 10 frames, but the length is never set and stays 0.
    auto empty = platform::AudioPCMBuffer::make(*platform::AudioFormat::standard(48000, 2), 10);
    EXPECT_EQ(conditioner.condition(*empty), nullptr);
}

} // namespace
} // namespace rezuror
