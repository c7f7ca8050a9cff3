/*
 * Checks the conversion of captured audio buffers to 16-bit mono samples at a target rate. One
 * resampler is fed a signal buffer by buffer and keeps state between calls, so most tests join the
 * returned pieces and judge them as one stream: its length, its continuity and its equality with a
 * reference. The filter delays the output, so lengths are compared with bounds and not exactly. A
 * call may also return nothing, which callers have to allow for.
 */
#include "audio/PCM16AudioResampler.h"

#include "AudioTestBuffers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace rezuror {
namespace {

// Reads the bytes as samples in the machine's own byte order. An odd last byte would be dropped by
// the division, and copying avoids reading through a misaligned pointer.
std::vector<std::int16_t> int16SamplesOf(const QByteArray& bytes)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
    // An empty vector's data() may be null, which memcpy must not get even for no bytes.
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Feeds the signal in pieces whose sizes repeat in a cycle, and joins the output. The size list
// must not be empty, which would divide by zero, nor hold only zeros, since the offset would then
// never advance. The last piece is cut to what remains.
std::vector<std::int16_t> convertInChunks(PCM16AudioResampler& resampler, const std::vector<float>& signal,
                                          const std::vector<std::size_t>& chunkSizes)
{
    std::vector<std::int16_t> output;
    std::size_t offset = 0;
    std::size_t chunk = 0;
    while (offset < signal.size()) {
        const std::size_t size = std::min(chunkSizes[chunk++ % chunkSizes.size()], signal.size() - offset);
        const std::vector<float> part(signal.begin() + static_cast<std::ptrdiff_t>(offset),
                                      signal.begin() + static_cast<std::ptrdiff_t>(offset + size));
        // A piece may be too short to yield output, as a single frame can be; it is skipped here
        // and the stream goes on with the next.
        if (const auto bytes = resampler.convertToPCM16Mono(*test::monoBuffer(part))) {
            const auto samples = int16SamplesOf(*bytes);
            output.insert(output.end(), samples.begin(), samples.end());
        }
        offset += size;
    }
    return output;
}

TEST(PCM16AudioResampler, TargetRateIsClamped)
{
    EXPECT_EQ(PCM16AudioResampler(96000).targetSampleRate(), 48000);
    EXPECT_EQ(PCM16AudioResampler(4000).targetSampleRate(), 8000);
    EXPECT_EQ(PCM16AudioResampler(16000).targetSampleRate(), 16000);
}

TEST(PCM16AudioResampler, SixteenBitMonoAtTheTargetRatePassesThroughUnchanged)
{
    PCM16AudioResampler resampler(16000);
    const std::vector<std::int16_t> samples{1, -2, 3, 32767, -32768, 0, 12};
    // A rate 0.05 Hz off the target still counts as equal, so the samples come back bit for bit,
    // both extremes included.
    const auto bytes = resampler.convertToPCM16Mono(*test::int16MonoBuffer(samples, 16000.05));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(int16SamplesOf(*bytes), samples);

    // 1 Hz off the target is converted: the result is not the input.
    std::vector<std::int16_t> longer(1600);
    for (std::size_t index = 0; index < longer.size(); ++index) {
        longer[index] = static_cast<std::int16_t>(10000 * std::sin(index * 0.05));
    }
    const auto converted = resampler.convertToPCM16Mono(*test::int16MonoBuffer(longer, 16001));
    ASSERT_TRUE(converted);
    EXPECT_NE(int16SamplesOf(*converted), longer);
}

TEST(PCM16AudioResampler, CapacityForOneCaptureBuffer)
{
    // 480 frames at 48000 Hz make 480 * 16000 / 48000 = 160 samples, plus one spare. An input rate
    // of 0 must not divide by zero: the expected 16001 is what a rate of 1 Hz would give for one
    // frame.
    EXPECT_EQ(PCM16AudioResampler::outputCapacity(16000, 48000, 480), 161u);
    EXPECT_EQ(PCM16AudioResampler::outputCapacity(16000, 44100, 441), 161u);
    EXPECT_EQ(PCM16AudioResampler::outputCapacity(16000, 0, 1), 16001u);
}

TEST(PCM16AudioResampler, TenMillisecondBuffersGiveAboutOneHundredSixtySamplesEach)
{
    PCM16AudioResampler resampler(16000);
    const auto signal = test::sine(48000, 440, 0.5);
    std::vector<std::size_t> perBuffer;
    // 480 frames at 48000 Hz last 10 ms, so one second is split into 100 buffers.
    for (std::size_t offset = 0; offset < signal.size(); offset += 480) {
        const std::vector<float> part(signal.begin() + static_cast<std::ptrdiff_t>(offset),
                                      signal.begin() + static_cast<std::ptrdiff_t>(offset + 480));
        const auto bytes = resampler.convertToPCM16Mono(*test::monoBuffer(part));
        ASSERT_TRUE(bytes);
        perBuffer.push_back(static_cast<std::size_t>(bytes->size()) / 2);
    }
    std::size_t total = 0;
    for (std::size_t index = 0; index < perBuffer.size(); ++index) {
        EXPECT_LE(perBuffer[index], 161u) << index;
        // The first five buffers have no lower bound, because the filter is still filling and may
        // hold samples back.
        if (index >= 5) {
            EXPECT_GE(perBuffer[index], 30u) << index;
        }
        total += perBuffer[index];
    }
    // One second in, 16000 samples out less the filter's delay of about 20 ms.
    EXPECT_GT(total, 15600u);
    EXPECT_LE(total, 16000u);
    std::size_t steady = 0;
    // Leaves out the first ten buffers and averages the other 90, where the start-up delay no
    // longer shows.
    for (std::size_t index = 10; index < perBuffer.size(); ++index) {
        steady += perBuffer[index];
    }
    EXPECT_NEAR(static_cast<double>(steady) / 90.0, 160.0, 1.5);
}

TEST(PCM16AudioResampler, BufferBoundariesLeaveNoSeams)
{
    const auto signal = test::sine(48000 * 2, 440, 0.6);
    PCM16AudioResampler whole(16000);
    const auto reference = convertInChunks(whole, signal, {signal.size()});
    PCM16AudioResampler chunked(16000);
    // The sizes mix common buffer lengths with odd ones, down to a single frame, so boundaries
    // fall at many different positions.
    const auto pieces = convertInChunks(chunked, signal, {480, 512, 97, 1024, 441, 1});
    // The same continuous stream, whatever the buffer sizes.
    const std::size_t common = std::min(reference.size(), pieces.size());
    // Two seconds would give 32000 samples; the bound allows for the delay and ensures that the
    // comparison below covers nearly the whole signal.
    ASSERT_GT(common, 30000u);
    for (std::size_t index = 0; index < common; ++index) {
        ASSERT_NEAR(pieces[index], reference[index], 1) << index;
    }
    // And that stream is a clean tone: no step between neighbours beyond the sine's slope.
    const double maximumStep = 0.6 * 32767 * 2 * std::numbers::pi * 440 / 16000 * 1.05;
    // The first 2000 samples, 125 ms, are skipped so the start of the tone is not judged. The step
    // limit works out at about 3567: a peak of 19660 times 0.1728 radians per sample, plus 5
    // percent.
    for (std::size_t index = 2000; index + 1 < pieces.size(); ++index) {
        ASSERT_LE(std::abs(pieces[index + 1] - pieces[index]), maximumStep) << index;
    }
}

TEST(PCM16AudioResampler, StereoInputIsMixedAndAFormatChangeRebuildsTheConverter)
{
    PCM16AudioResampler resampler(16000);
    const auto tone = test::sine(4800, 300, 0.5);
    // Sets the resampler up for mono first, so the stereo buffers that follow are a change of
    // format in mid-use.
    ASSERT_TRUE(resampler.convertToPCM16Mono(*test::monoBuffer(tone)));
    // Left and right in opposite phase cancel out when mixed.
    std::vector<float> inverted(tone.size());
    std::transform(tone.begin(), tone.end(), inverted.begin(), [](float sample) { return -sample; });
    std::vector<std::int16_t> mixed;
    for (int round = 0; round < 4; ++round) {
        const auto bytes = resampler.convertToPCM16Mono(*test::floatBuffer({tone, inverted}));
        ASSERT_TRUE(bytes);
        const auto samples = int16SamplesOf(*bytes);
        mixed.insert(mixed.end(), samples.begin(), samples.end());
    }
    // Without enough output the loop over zeros would pass while proving little. Four rounds of
    // 4800 frames give up to 6400 samples.
    ASSERT_GT(mixed.size(), 4000u);
    for (const std::int16_t sample : mixed) {
        ASSERT_EQ(sample, 0);
    }
    // Another rate works too.
    const auto at44 = resampler.convertToPCM16Mono(*test::monoBuffer(test::sine(44100, 300, 0.5, 44100), 44100));
    ASSERT_TRUE(at44);
    // size() counts bytes, hence the factor 2: one second of input must give more than 15000
    // samples.
    EXPECT_GT(at44->size(), 2 * 15000);
}

TEST(PCM16AudioResampler, EmptyBufferGivesNothingAndKeepsTheStream)
{
    PCM16AudioResampler resampler(16000);
    const auto signal = test::sine(9600, 440, 0.5);
    PCM16AudioResampler reference(16000);
    const auto expected = convertInChunks(reference, signal, {480});
    std::vector<std::int16_t> actual;
    for (std::size_t offset = 0; offset < signal.size(); offset += 480) {
        // The buffer has room for 480 frames, but its frame length is never set, so it holds no
        // audio.
        auto empty = platform::AudioPCMBuffer::make(*platform::AudioFormat::standard(48000, 1), 480);
        EXPECT_FALSE(resampler.convertToPCM16Mono(*empty));
        const std::vector<float> part(signal.begin() + static_cast<std::ptrdiff_t>(offset),
                                      signal.begin() + static_cast<std::ptrdiff_t>(offset + 480));
        const auto samples = int16SamplesOf(*resampler.convertToPCM16Mono(*test::monoBuffer(part)));
        actual.insert(actual.end(), samples.begin(), samples.end());
    }
    // Both runs use the same 480-frame pieces, so the match must be exact; an empty buffer that
    // reset the filter or added silence would show up here.
    EXPECT_EQ(actual, expected);
}

} // namespace
} // namespace rezuror
