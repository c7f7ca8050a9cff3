/*
 * Feeds known audio to a microphone in real time and checks what the recorder and the level tester
 * make of it. The recording is compared with the same speech conditioned directly in the test, by
 * active length and loudness and not sample by sample, since the recorder adds an unknown lead-in.
 * Each test starts the monitor or tester before the feeder, so that capture is already running
 * when audio arrives. In the recording tests, callbacks update counters under a Signal's lock and
 * the test waits on that same Signal before it stops or cancels.
 */
#include "audio/LatestDictationAudioStore.h"
#include "audio/MicrophoneInputConditioner.h"
#include "audio/PCMLevelNormalization.h"
#include "audio/SystemMicrophoneLevelTester.h"
#include "audio/SystemRecordingFeedbackMonitor.h"
#include "platform/audio/PulseAudioHardware.h"
#include "platform/foundation/StandardLocations.h"
#include "support/MicrophoneFeeder.h"
#include "support/SpeechSamples.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"

#include "PulseTestHelpers.h"
#include "audio/ScopedRuntimeDirectory.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <numbers>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// Returns an empty vector and leaves `sampleRate` untouched when the file can't be opened or isn't
// mono, so callers set the rate to a value they can tell from a real one.
std::vector<float> readMono(const QString& path, int* sampleRate)
{
    // Must be zeroed: libsndfile expects the format field to be 0 when it opens a file for
    // reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr || info.channels != 1) {
        if (file != nullptr) {
            sf_close(file);
        }
        return {};
    }
    // With one channel a frame is one float, so the frame count is also the sample count.
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    *sampleRate = info.samplerate;
    return samples;
}

// The stretch between the first and the last sample above `threshold`.
std::pair<std::size_t, std::size_t> activeSpan(const std::vector<float>& samples, float threshold)
{
    // Starting from opposite ends means that samples with nothing above the threshold give first
    // >= last, which the caller's ASSERT_LT rejects. For {0, 0.2, 0, -0.3, 0} and 0.05 the result
    // is {1, 3}; quiet gaps inside the span still count.
    std::size_t first = samples.size();
    std::size_t last = 0;
    for (std::size_t index = 0; index < samples.size(); ++index) {
        if (std::abs(samples[index]) > threshold) {
            first = std::min(first, index);
            last = index;
        }
    }
    return {first, last};
}

// Both ends are inclusive, hence the + 1 in the divisor, and `from` must not exceed `to`. A
// constant 0.1 has a mean square of 0.01 and a root of 0.1, which gives -20 dB.
double rmsDecibels(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t index = from; index <= to; ++index) {
        sum += static_cast<double>(samples[index]) * samples[index];
    }
    return 20 * std::log10(std::sqrt(sum / static_cast<double>(to - from + 1)));
}

// What the recorder should make of the source: the same conditioning, in capture-sized
// blocks, after the pipe's 16-bit quantisation.
std::vector<float> conditionedReference(const std::vector<float>& source)
{
    // One conditioner serves the whole source, so anything it keeps between blocks carries over.
    MicrophoneInputConditioner conditioner;
    std::vector<float> output;
    for (std::size_t offset = 0; offset < source.size(); offset += 480) {
        // The last block may be short: 1000 samples go through as 480, 480 and 40.
        const std::size_t frames = std::min<std::size_t>(480, source.size() - offset);
        auto buffer = platform::AudioPCMBuffer::make(*platform::AudioFormat::standard(48000, 1),
                                                     static_cast<std::uint32_t>(frames));
        buffer->setFrameLength(static_cast<std::uint32_t>(frames));
        for (std::size_t index = 0; index < frames; ++index) {
            const float clamped = std::clamp(source[offset + index], -1.0f, 1.0f);
            // Scaling up by 32767 and down by 32768 turns 1.0 into 32767 / 32768, just under full
            // scale, while 0.5 rounds to 16384 and comes back as 0.5.
            buffer->floatChannelData(0)[index] = static_cast<float>(std::lround(clamped * 32767.0f)) / 32768.0f;
        }
        const auto conditioned = conditioner.condition(*buffer);
        output.insert(output.end(), conditioned->floatChannelData(0),
                      conditioned->floatChannelData(0) + conditioned->frameLength());
    }
    return output;
}

struct PulseRecording : ::testing::Test {
    test::TemporaryHome home;
    // Built from `home`, so it must stay declared after it.
    test::ScopedRuntimeDirectory runtime{home.path()};

    // A folder that can't be determined reads as no files.
    QStringList recordingFiles() const
    {
        const auto folder = platform::StandardLocations::privateTemporaryDirectory();
        return folder ? QDir(*folder).entryList({QStringLiteral("rezuror-recording-*")}, QDir::Files) : QStringList();
    }
};

TEST_F(PulseRecording, SpeechFedToTheMicrophoneIsRecordedIntoACafFile)
{
    REZUROR_REQUIRE_MICROPHONE();
    const auto speech = test::speechSamples(QStringLiteral("Please record this sentence for the dictation test."), 48000);
    ASSERT_TRUE(speech) << speech.error().toStdString();
    ASSERT_GT(speech->size(), 48000u);

    platform::PulseAudioHardware hardware;
    LatestDictationAudioStore latest;
    SystemRecordingFeedbackMonitor monitor(hardware, latest);
    test::Signal signal;
    std::int64_t framesReceived = 0;
    double loudestLevel = 0;
    // Atomic because the callback increments it outside the Signal's lock.
    std::atomic<int> samplesReported{0};
    ASSERT_TRUE(monitor.start(
        std::nullopt,
        [&](const RecordingFeedbackSample& sample) {
            ++samplesReported;
            signal.notify([&] { loudestLevel = std::max(loudestLevel, sample.level); });
        },
        [&](const platform::AudioPCMBufferPtr& buffer) {
            signal.notify([&] { framesReceived += buffer->frameLength(); });
        }));

    test::MicrophoneFeeder feeder(test::MicrophoneFeeder::Pacing::realTime);
    ASSERT_TRUE(feeder.start()) << feeder.error().toStdString();
    feeder.feedSilence(300ms);
    feeder.feedSamples(*speech);
    feeder.feedSilence(300ms);
    // Each 300 ms silence is 14400 frames at 48000 Hz.
    const auto fedFrames = static_cast<std::int64_t>(speech->size()) + 2 * 14400;
    ASSERT_TRUE(feeder.waitUntilDrained(30s));
    // Everything fed has reached the recorder once that many frames came through.
    ASSERT_TRUE(signal.waitFor([&] { return framesReceived >= fedFrames; }, 10s));
    monitor.stop();
    feeder.stop();

    const auto path = latest.takeLatestRecordingURL();
    ASSERT_TRUE(path);
    int rate = 0;
    const auto recorded = readMono(*path, &rate);
    // The test took the file, so it also deletes it.
    QFile::remove(*path);
    ASSERT_EQ(rate, 48000);
    const double fedSeconds = static_cast<double>(fedFrames) / 48000;
    const double recordedSeconds = static_cast<double>(recorded.size()) / 48000;
    // Nothing fed may be missing, but the recording may be longer because it starts before the
    // feeder and ends after the last fed frame.
    EXPECT_GE(recordedSeconds, fedSeconds);
    EXPECT_LT(recordedSeconds, fedSeconds + 1.0);

    const auto reference = conditionedReference(*speech);
    const auto [referenceFirst, referenceLast] = activeSpan(reference, 0.05f);
    const auto [first, last] = activeSpan(recorded, 0.05f);
    ASSERT_LT(first, last);
    const double referenceSpan = static_cast<double>(referenceLast - referenceFirst) / 48000;
    const double recordedSpan = static_cast<double>(last - first) / 48000;
    // Spans are differences, so the lead-in before the speech cancels out; 0.05 s allows 2400
    // samples of drift.
    EXPECT_NEAR(recordedSpan, referenceSpan, 0.05);
    EXPECT_NEAR(rmsDecibels(recorded, first, last), rmsDecibels(reference, referenceFirst, referenceLast), 1.5);
    // The meter saw speech, not silence.
    EXPECT_GT(loudestLevel, 0.5);
    EXPECT_GT(samplesReported.load(), 100);
    EXPECT_TRUE(recordingFiles().isEmpty());
}

TEST_F(PulseRecording, CancelledRecordingLeavesNoFile)
{
    REZUROR_REQUIRE_MICROPHONE();
    platform::PulseAudioHardware hardware;
    LatestDictationAudioStore latest;
    SystemRecordingFeedbackMonitor monitor(hardware, latest);
    test::Signal signal;
    std::int64_t frames = 0;
    ASSERT_TRUE(monitor.start(std::nullopt, [](const auto&) {},
                              [&](const platform::AudioPCMBufferPtr& buffer) {
                                  signal.notify([&] { frames += buffer->frameLength(); });
                              }));
    test::MicrophoneFeeder feeder(test::MicrophoneFeeder::Pacing::realTime);
    ASSERT_TRUE(feeder.start());
    // Nothing is queued on the feeder; the test only needs capture to be under way, here for 9600
    // frames, or 0.2 s at 48000 Hz.
    ASSERT_TRUE(signal.waitFor([&] { return frames >= 9600; }, 10s));
    // Without a file present at this point, finding none after cancel() would prove nothing.
    EXPECT_EQ(recordingFiles().size(), 1);
    monitor.cancel();
    feeder.stop();
    EXPECT_TRUE(recordingFiles().isEmpty());
    EXPECT_FALSE(latest.takeLatestRecordingURL());
}

TEST_F(PulseRecording, LevelTestReportsTheLevelOfTheMicrophone)
{
    REZUROR_REQUIRE_MICROPHONE();
    platform::PulseAudioHardware hardware;
    SystemMicrophoneLevelTester tester(hardware);
    std::vector<double> levels;
    QEventLoop loop;
    bool sawTone = false;
    ASSERT_TRUE(tester.start(std::nullopt, [&](double level) {
        levels.push_back(level);
        // A 1 kHz tone at -20 dBFS peak sits at -23 dBFS RMS: level (60 - 23) / 60.
        if (std::abs(level - 37.0 / 60.0) < 0.02) {
            sawTone = true;
            loop.quit();
        }
    }));
    test::MicrophoneFeeder feeder(test::MicrophoneFeeder::Pacing::realTime);
    ASSERT_TRUE(feeder.start());
    std::vector<float> tone(48000 * 2);
    for (std::size_t index = 0; index < tone.size(); ++index) {
        tone[index] = static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * 1000 * index / 48000.0));
    }
    // Leading silence gives the first reported level a known value, checked below.
    feeder.feedSilence(200ms);
    feeder.feedSamples(tone);
    // Ends the wait if the tone's level never shows up; `sawTone` then tells the two outcomes
    // apart.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    tester.stop();
    feeder.stop();
    EXPECT_TRUE(sawTone);
    // Must stop the test here, as front() on an empty vector is undefined.
    ASSERT_FALSE(levels.empty());
    // Silence before the tone reads 0.
    EXPECT_DOUBLE_EQ(levels.front(), 0.0);
    for (const double level : levels) {
        EXPECT_GE(level, 0.0);
        EXPECT_LE(level, 1.0);
    }
}

} // namespace
} // namespace rezuror
