#include "meetings/AudioFileReading.h"
#include "meetings/SessionChunkCaptureSink.h"
#include "meetings/SystemSessionAudioCapture.h"
#include "platform/audio/PulseAudioHardware.h"
#include "support/MicrophoneFeeder.h"
#include "support/TestServices.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <sys/stat.h>
#include <thread>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

constexpr int rate = test::MicrophoneFormat::sampleRate;
constexpr double toneSeconds = 25.0;
// Clicks at known times, some close to the chunk boundaries (8 s, 16 s, 24 s).
const std::vector<double> clickSeconds = {1.0, 6.5, 7.9, 8.3, 12.0, 15.7, 16.2, 20.0, 23.8, 24.6};
constexpr int clickFrames = 96; // 2 ms

std::vector<float> toneWithClicks()
{
    std::vector<float> samples(static_cast<std::size_t>(toneSeconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.1f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / rate));
    for (double at : clickSeconds) {
        const auto start = static_cast<std::size_t>(std::llround(at * rate));
        for (int k = 0; k < clickFrames; ++k)
            samples[start + k] = 0.9f;
    }
    return samples;
}

// First frame of every run above the threshold.
std::vector<long long> clickStarts(const std::vector<float>& samples)
{
    std::vector<long long> starts;
    long long lastLoud = -rate;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.5f) {
            if (static_cast<long long>(i) - lastLoud > rate / 10)
                starts.push_back(static_cast<long long>(i));
            lastLoud = static_cast<long long>(i);
        }
    }
    return starts;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The session microphone through the real sound server: a 25 s tone with clicks goes into
// the pipe microphone, the conditioned audio is cut into overlapping chunk files at 8 s,
// 16 s and 24 s of audio, and the files are read back with libsndfile.
TEST(SessionMicrophoneChunks, PipeMicrophoneToneIsCutIntoOverlappingChunkFiles)
{
    REZUROR_REQUIRE_PULSE();
    REZUROR_REQUIRE_MICROPHONE();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QUuid session = QUuid::createUuid();
    const QDateTime start = QDateTime::currentDateTimeUtc();
    SessionChunkCaptureSink sink(
        session, TranscriptAudioSource::microphone, 2.0,
        [&]() -> std::expected<QString, QString> { return folder.path(); }, start);

    platform::PulseAudioHardware hardware;
    SystemSessionAudioCapture capture(hardware);
    std::atomic<long long> received{0};
    std::atomic<std::uint32_t> largestBuffer{0};
    std::atomic<bool> wrongFormat{false};
    ASSERT_TRUE(
        capture.start(test::microphoneSourceName(), [&](const platform::AudioPCMBufferPtr& buffer) {
            if (buffer->format().channelCount() != 1 ||
                buffer->format().commonFormat() != platform::AudioCommonFormat::pcmFloat32)
                wrongFormat = true;
            sink.append(*buffer);
            largestBuffer = std::max(largestBuffer.load(), buffer->frameLength());
            received += buffer->frameLength();
        }));

    test::MicrophoneFeeder feeder(test::MicrophoneFeeder::Pacing::asFastAsRead);
    ASSERT_TRUE(feeder.start()) << feeder.error().toStdString();
    const std::vector<float> tone = toneWithClicks();
    // Fed a boundary at a time, so that every rotation has new audio behind it however fast
    // the pipe is read.
    std::vector<SessionRecordingChunk> chunks;
    std::size_t fed = 0;
    for (int boundary : {8, 16, 24}) {
        const std::size_t until = static_cast<std::size_t>(boundary) * rate;
        feeder.feedSamples(std::span<const float>(tone).subspan(fed, until - fed));
        fed = until;
        ASSERT_TRUE(waitFor(
            [&] { return received.load() >= static_cast<long long>(boundary) * rate; }, 90s))
            << "only " << received.load() << " frames arrived";
        auto chunk = sink.rotateChunk();
        ASSERT_TRUE(chunk);
        chunks.push_back(*chunk);
    }
    feeder.feedSamples(std::span<const float>(tone).subspan(fed));
    ASSERT_TRUE(feeder.waitUntilDrained(90s)) << feeder.error().toStdString();
    ASSERT_TRUE(
        waitFor([&] { return received.load() >= static_cast<long long>(tone.size()); }, 30s));
    // Nothing more comes once the pipe is empty: the pipe microphone makes no silence.
    long long settled = -1;
    ASSERT_TRUE(waitFor(
        [&] {
            const long long now = received.load();
            std::this_thread::sleep_for(200ms);
            settled = now;
            return received.load() == now;
        },
        30s));
    capture.stop();
    auto last = sink.rotateChunk();
    ASSERT_TRUE(last);
    chunks.push_back(*last);
    EXPECT_FALSE(wrongFormat.load());

    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].index, 0);
    EXPECT_DOUBLE_EQ(chunks[0].overlapDurationSeconds, 0.0) << "chunk 0 carries nothing";
    EXPECT_EQ(chunks[0].startedAt, start);

    std::vector<test::DecodedAudio> files;
    for (const auto& chunk : chunks) {
        const QString path = chunk.audioFileURL.toLocalFile();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        auto audio = test::readAudioFile(path);
        ASSERT_TRUE(audio) << path.toStdString();
        EXPECT_EQ((audio->format & SF_FORMAT_TYPEMASK), SF_FORMAT_CAF);
        EXPECT_EQ(audio->channels, 1);
        EXPECT_EQ(audio->sampleRate, rate);
        EXPECT_EQ(audio->frames(), std::llround(chunk.durationSeconds * rate));
        files.push_back(std::move(*audio));
    }

    const double oneBuffer = static_cast<double>(largestBuffer.load()) / rate;
    long long newAudio = files[0].frames();
    std::vector<float> timeline = files[0].samples;
    for (std::size_t k = 1; k < chunks.size(); ++k) {
        EXPECT_EQ(chunks[k].index, static_cast<int>(k));
        EXPECT_GE(chunks[k].overlapDurationSeconds, 2.0) << "chunk " << k;
        EXPECT_LE(chunks[k].overlapDurationSeconds, 2.0 + oneBuffer + 1e-9) << "chunk " << k;
        const long long overlap = std::llround(chunks[k].overlapDurationSeconds * rate);
        // The last N frames of chunk k-1 are the first N of chunk k.
        const auto& previous = files[k - 1].samples;
        const auto& current = files[k].samples;
        ASSERT_GE(static_cast<long long>(previous.size()), overlap);
        EXPECT_TRUE(std::equal(previous.end() - overlap, previous.end(), current.begin()))
            << "chunk " << k;
        const double previousNew =
            chunks[k - 1].durationSeconds - chunks[k - 1].overlapDurationSeconds;
        EXPECT_EQ(chunks[k].startedAt,
                  chunks[k - 1].startedAt.addMSecs(std::llround(previousNew * 1000)));
        newAudio += files[k].frames() - overlap;
        timeline.insert(timeline.end(), current.begin() + overlap, current.end());
    }
    EXPECT_EQ(newAudio, received.load()) << "the new audio of all chunks is every frame recorded";

    // Up to 64 KiB may have sat in the pipe before this test recorded; the clicks show where
    // the tone began, and from there every frame fed is in the timeline once, in order.
    const auto clicks = clickStarts(timeline);
    ASSERT_EQ(clicks.size(), clickSeconds.size());
    const long long lead = clicks[0] - std::llround(clickSeconds[0] * rate);
    EXPECT_GE(lead, 0);
    EXPECT_LE(lead, 64 * 1024 / test::MicrophoneFormat::bytesPerFrame);
    for (std::size_t i = 0; i < clicks.size(); ++i)
        EXPECT_NEAR(static_cast<double>(clicks[i] - lead), clickSeconds[i] * rate, 2.0)
            << "click " << i;
    EXPECT_EQ(received.load(), static_cast<long long>(tone.size()) + lead)
        << "new audio adds up to the frames fed";
    (void)settled;
}

} // namespace
} // namespace rezuror
