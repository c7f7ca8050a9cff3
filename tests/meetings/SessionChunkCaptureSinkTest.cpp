/*
 * Checks how appended audio is cut into chunk files and how the tail of one chunk is repeated at
 * the start of the next. Tests push buffers in with append(), close the chunk with rotateChunk()
 * and compare the index, times and overlap it returns, in places also with the file read back. The
 * overlap store and copyPCMBuffer() are tested on their own as well. The fixture gives each test a
 * fresh folder, session id and sample stream.
 */
#include "meetings/SessionChunkCaptureSink.h"
#include "meetings/AudioFileReading.h"
#include "meetings/SessionRecordsTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

namespace rezuror {
namespace {

using platform::AudioCommonFormat;
using platform::AudioFormat;
using platform::AudioPCMBuffer;
using platform::AudioPCMBufferPtr;

constexpr double rate = 48000;

// Mono float buffers whose samples count up, so every frame of the stream is recognisable.
class Stream {
public:
    // The position runs on from one buffer to the next. The ramp restarts every 4000 frames and
    // stays just below the amplitude.
    AudioPCMBufferPtr next(std::uint32_t frames, float amplitude = 0.25f)
    {
        auto buffer = AudioPCMBuffer::make(*AudioFormat::standard(rate, 1), frames);
        buffer->setFrameLength(frames);
        float* samples = buffer->floatChannelData(0);
        for (std::uint32_t i = 0; i < frames; ++i, ++position_)
            samples[i] = amplitude * static_cast<float>(position_ % 4000) / 4000.0f;
        return buffer;
    }
    long long position() const { return position_; }

private:
    long long position_ = 0;
};

class ChunkSink : public testing::Test {
protected:
    SessionChunkCaptureSink makeSink(double overlap = 2.0)
    {
        return SessionChunkCaptureSink(
            session, TranscriptAudioSource::microphone, overlap,
            [this]() -> std::expected<QString, QString> { return folder.path(); },
            test::sessionStart());
    }
    // At 48000 frames a second a buffer of 960 frames is 20 ms, so 50 of them make one second and
    // 400 make eight.
    void feed(SessionChunkCaptureSink& sink, int buffers, std::uint32_t frames)
    {
        for (int i = 0; i < buffers; ++i)
            sink.append(*stream.next(frames));
    }

    QTemporaryDir folder;
    QUuid session = QUuid::createUuid();
    Stream stream;
};

TEST_F(ChunkSink, ChunkZeroHasNoOverlapAndLaterChunksCarryTheTail)
{
    auto sink = makeSink();
    feed(sink, 400, 960); // 8 s
    const auto first = sink.rotateChunk();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index, 0);
    EXPECT_EQ(first->source, TranscriptAudioSource::microphone);
    EXPECT_EQ(first->sessionID, session);
    EXPECT_DOUBLE_EQ(first->durationSeconds, 8.0);
    EXPECT_DOUBLE_EQ(first->overlapDurationSeconds, 0.0);
    EXPECT_EQ(first->startedAt, test::sessionStart());

    feed(sink, 400, 960);
    const auto second = sink.rotateChunk();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->index, 1);
    // Eight seconds of new audio plus the two carried over. The start time below counts new audio
    // only: it is 8 s after the session start, not the 6 s at which the carried tail began.
    EXPECT_DOUBLE_EQ(second->durationSeconds, 10.0);
    EXPECT_DOUBLE_EQ(second->overlapDurationSeconds, 2.0);
    EXPECT_EQ(second->startedAt, test::sessionStart().addSecs(8));
    EXPECT_EQ(QFileInfo(second->audioFileURL.toLocalFile()).fileName(),
              QStringLiteral("rezuror-session-%1-chunk-1.caf")
                  .arg(session.toString(QUuid::WithoutBraces).toUpper()));

    // The file holds the carried tail and then the new audio, frame for frame.
    const auto one = test::readAudioFile(first->audioFileURL.toLocalFile());
    const auto two = test::readAudioFile(second->audioFileURL.toLocalFile());
    ASSERT_TRUE(one && two);
    EXPECT_EQ((one->format & SF_FORMAT_TYPEMASK), SF_FORMAT_CAF);
    EXPECT_EQ((one->format & SF_FORMAT_SUBMASK), SF_FORMAT_FLOAT);
    EXPECT_EQ(one->sampleRate, 48000);
    EXPECT_EQ(one->channels, 1);
    ASSERT_EQ(one->frames(), 384000);
    ASSERT_EQ(two->frames(), 480000);
    // 96000 frames are the two seconds of overlap at 48000 a second: the end of the first file
    // must equal the beginning of the second.
    EXPECT_TRUE(std::equal(one->samples.end() - 96000, one->samples.end(), two->samples.begin()));
}

// The store drops whole buffers, and only while the rest still covers the limit. Two seconds are
// 96000 frames, or 93.75 buffers of 1024: 93 buffers give 95232, which is too few, so 94 stay with
// 96256. The overlap may therefore exceed the limit, but by less than one buffer.
TEST_F(ChunkSink, WholeBuffersOf1024FramesKeep94BuffersForTwoSeconds)
{
    SessionChunkOverlapStore store(2.0, rate);
    EXPECT_EQ(store.maxFrameCount(), 96000);
    for (int i = 0; i < 300; ++i)
        store.append(*stream.next(1024));
    EXPECT_EQ(store.bufferCount(), 94u);
    EXPECT_EQ(store.frameCount(), 96256);
    EXPECT_EQ(store.snapshot().size(), 94u);
    EXPECT_EQ(store.bufferCount(), 94u) << "a snapshot leaves the store as it was";
}

TEST_F(ChunkSink, NoOverlapKeepsNothingAndEveryChunkStartsWithNewAudio)
{
    auto sink = makeSink(0);
    feed(sink, 50, 960);
    ASSERT_TRUE(sink.rotateChunk());
    feed(sink, 50, 960);
    const auto second = sink.rotateChunk();
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(second->overlapDurationSeconds, 0);
    EXPECT_DOUBLE_EQ(second->durationSeconds, 1.0);
}

// The carried tail alone does not count as new audio. After chunk 0, which holds a single frame,
// two rotations give nothing and use up no index, so the next real chunk is 1.
TEST_F(ChunkSink, RotatingWithoutNewAudioGivesNothingAndKeepsTheIndex)
{
    auto sink = makeSink();
    EXPECT_FALSE(sink.rotateChunk());
    sink.append(*stream.next(0 + 1)); // one frame
    EXPECT_TRUE(sink.rotateChunk());
    EXPECT_FALSE(sink.rotateChunk());
    EXPECT_FALSE(sink.rotateChunk());
    feed(sink, 2, 960);
    const auto next = sink.rotateChunk();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->index, 1);
}

TEST_F(ChunkSink, AnEmptyBufferChangesNothingNotEvenTheLevel)
{
    auto sink = makeSink();
    sink.append(*stream.next(960, 0.5f));
    const double level = sink.latestInputLevel();
    // It has room for 16 frames but a length of 0, so it is the length that makes a buffer empty.
    auto empty = AudioPCMBuffer::make(*AudioFormat::standard(rate, 1), 16);
    empty->setFrameLength(0);
    sink.append(*empty);
    EXPECT_DOUBLE_EQ(sink.latestInputLevel(), level);
}

struct LevelCase {
    const char* name;
    float peak;
    double expected;
};

class ChunkSinkLevel : public ChunkSink, public testing::WithParamInterface<LevelCase> {};

TEST_P(ChunkSinkLevel, IsTheBuffersPeakAsAnAmplitude)
{
    auto sink = makeSink();
    auto buffer = AudioPCMBuffer::make(*AudioFormat::standard(rate, 1), 480);
    buffer->setFrameLength(480);
    std::fill_n(buffer->floatChannelData(0), 480, 0.0f);
    // One negative sample among zeros: the level has to come from the absolute peak, as an average
    // or a signed maximum would give another value.
    buffer->floatChannelData(0)[100] = -GetParam().peak;
    sink.append(*buffer);
    EXPECT_NEAR(sink.latestInputLevel(), GetParam().expected, 1e-3);
}

// The level is capped at 1, so a peak of 1.5 reads as 1.0. The value 0.501187 is 10 to the power
// of -6/20, which is minus six decibels.
INSTANTIATE_TEST_SUITE_P(Cases, ChunkSinkLevel,
                         testing::Values(LevelCase{"Silence", 0.0f, 0.000001},
                                         LevelCase{"FullScale", 1.0f, 1.0},
                                         LevelCase{"MinusSixDecibels", 0.501187f, 0.501},
                                         LevelCase{"AboveFullScale", 1.5f, 1.0}),
                         [](const auto& info) { return info.param.name; });

// The name of chunk 0 follows from the session and the index, so a link can be there before the
// first buffer. The sink must put a regular file in its place and leave the link's target as it
// was.
TEST_F(ChunkSink, ChunkFilesArePrivateAndAPlantedLinkIsNeverWrittenThrough)
{
    const QString victim = QDir(folder.path()).filePath("victim.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString chunkPath =
        QDir(folder.path()).filePath(SessionChunkCaptureSink::chunkFileName(session, 0));
    ASSERT_TRUE(QFile::link(victim, chunkPath));

    auto sink = makeSink();
    feed(sink, 10, 960);
    const auto chunk = sink.rotateChunk();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->audioFileURL.toLocalFile(), chunkPath);
    EXPECT_FALSE(QFileInfo(chunkPath).isSymLink());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(chunkPath).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
}

// The folder is asked for again after a failure. The first five buffers still set the level, but
// they take no index and are not carried over: chunk 0 lasts 0.1 s, which is the 5 x 960 frames of
// the second feed alone.
TEST_F(ChunkSink, WithoutAFolderTheBufferIsLostForFilesButTheNextOneTriesAgain)
{
    bool available = false;
    SessionChunkCaptureSink sink(
        session, TranscriptAudioSource::microphone, 2.0,
        [&]() -> std::expected<QString, QString> {
            if (!available)
                return std::unexpected(QStringLiteral("no folder"));
            return folder.path();
        },
        test::sessionStart());
    feed(sink, 5, 960);
    EXPECT_FALSE(sink.rotateChunk());
    EXPECT_GT(sink.latestInputLevel(), 0.0);
    available = true;
    feed(sink, 5, 960);
    const auto chunk = sink.rotateChunk();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->index, 0);
    EXPECT_DOUBLE_EQ(chunk->durationSeconds, 0.1);
    EXPECT_DOUBLE_EQ(chunk->overlapDurationSeconds, 0.0);
}

struct CopyCase {
    const char* name;
    AudioCommonFormat format;
    bool interleaved;
    bool copies;
};

class BufferCopy : public testing::TestWithParam<CopyCase> {};

TEST_P(BufferCopy, CopiesThroughTheFloatAndIntegerViewsOnly)
{
    const auto format = AudioFormat::make(GetParam().format, rate, 2, GetParam().interleaved);
    ASSERT_TRUE(format);
    auto source = AudioPCMBuffer::make(*format, 64);
    // Shorter than the capacity of 64, so a copy that took its length from the capacity would
    // show.
    source->setFrameLength(50);
    for (std::uint32_t plane = 0; plane < source->bufferCount(); ++plane) {
        auto& data = source->audioBuffer(plane);
        // Adding the plane number makes the planes differ, so a copy that mixed them up would
        // fail: byte 20 is 12 in plane 0 and 13 in plane 1.
        for (std::uint32_t byte = 0; byte < data.dataByteSize; ++byte)
            data.data[byte] = static_cast<std::byte>((byte * 7 + plane) & 0x7f);
    }
    const auto copy = copyPCMBuffer(*source);
    ASSERT_EQ(copy != nullptr, GetParam().copies);
    if (!copy)
        return;
    EXPECT_EQ(copy->frameLength(), 50u);
    EXPECT_EQ(copy->format(), *format);
    for (std::uint32_t plane = 0; plane < source->bufferCount(); ++plane) {
        const auto& from = source->audioBuffer(plane);
        const auto& to = copy->audioBuffer(plane);
        ASSERT_EQ(from.dataByteSize, to.dataByteSize);
        EXPECT_TRUE(std::equal(from.data, from.data + from.dataByteSize, to.data))
            << "plane " << plane;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BufferCopy,
    testing::Values(CopyCase{"FloatPlanes", AudioCommonFormat::pcmFloat32, false, true},
                    CopyCase{"InterleavedInt16", AudioCommonFormat::pcmInt16, true, true},
                    CopyCase{"Int32Planes", AudioCommonFormat::pcmInt32, false, true},
                    CopyCase{"Float64HasNoView", AudioCommonFormat::pcmFloat64, false, false}),
    [](const auto& info) { return info.param.name; });

// The limit here is 48000 frames, so these 480 would fit; they are left out because of their
// format. The frame count must stay at 0 too, or it would count audio the store does not hold.
TEST_F(ChunkSink, ABufferWithoutAViewIsNotCarriedIntoTheNextChunk)
{
    SessionChunkOverlapStore store(1.0, rate);
    auto buffer = AudioPCMBuffer::make(
        *AudioFormat::make(AudioCommonFormat::pcmFloat64, rate, 1, false), 480);
    buffer->setFrameLength(480);
    store.append(*buffer);
    EXPECT_EQ(store.bufferCount(), 0u);
    EXPECT_EQ(store.frameCount(), 0);
}

} // namespace
} // namespace rezuror
