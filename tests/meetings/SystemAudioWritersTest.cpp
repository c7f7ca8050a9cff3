/*
 * Feeds a generated 440 Hz tone to the two system audio writers and checks what ends up on disk.
 * The asset writer's M4A is judged from outside: probe and decodedRms run the ffprobe and ffmpeg
 * programs on the finished file, so tests that use them fail where those programs can't be run. In
 * the asset tests buffers are appended first, then finalize hands out the file or nothing. The
 * capture buffer writer has no such call here; its CAF file is read back once the writer has been
 * destroyed.
 */
#include "meetings/AudioFileReading.h"
#include "meetings/SystemAudioAssetWriter.h"
#include "meetings/SystemAudioCaptureBufferWriter.h"
#include "support/FileSizeCap.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sys/stat.h>

namespace rezuror {
namespace {

using platform::AudioFormat;
using platform::AudioPCMBuffer;
using platform::AudioPCMBufferPtr;

// The caller keeps position and passes it to each call, so the sine carries on at the phase where
// the last buffer stopped. Starting each buffer from zero could put a jump at the joins, which
// would add energy that isn't part of the tone.
AudioPCMBufferPtr toneBuffer(std::uint32_t frames, std::uint32_t channels, double rate,
                             long long& position)
{
    auto buffer = AudioPCMBuffer::make(*AudioFormat::standard(rate, channels), frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t frame = 0; frame < frames; ++frame, ++position) {
        const float value =
            0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * position / rate));
        // Each channel gets the same value, so the level measured over all channels equals that of
        // one.
        for (std::uint32_t channel = 0; channel < channels; ++channel)
            buffer->floatChannelData(channel)[frame] = value;
    }
    return buffer;
}

// ffprobe's view of the file's first stream and of the container.
struct Probe {
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    double duration = 0;
    qint64 bitRate = 0;
    QString formatName;
};

// Gives nothing if ffprobe can't start, runs past 30 seconds or exits with an error. A field
// absent from the JSON doesn't fail the call: Qt's conversions turn it into zero or an empty
// string, which the tests' comparisons then catch.
std::optional<Probe> probe(const QString& path)
{
    QProcess process;
    // With the null device as standard input, the child process can't wait for input or take the
    // test runner's.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
         QStringLiteral(
             "stream=codec_name,sample_rate,channels,bit_rate:format=duration,format_name"),
         QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    const QJsonObject stream = root.value("streams").toArray().at(0).toObject();
    const QJsonObject format = root.value("format").toObject();
    // ffprobe writes the sample rate, bit rate and duration as JSON strings but the channel count
    // as a number, so the first three go through toString before they are parsed.
    return Probe{stream.value("codec_name").toString(),
                 stream.value("sample_rate").toString().toInt(),
                 stream.value("channels").toInt(),
                 format.value("duration").toString().toDouble(),
                 stream.value("bit_rate").toString().toLongLong(),
                 format.value("format_name").toString()};
}

// The root mean square of the file's audio as FFmpeg decodes it, over all channels.
std::optional<double> decodedRms(const QString& path)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // Asks for raw little-endian 32-bit floats on standard output, with no header, so the bytes
    // can be read directly as an array of samples on a little-endian machine.
    process.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                   QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return std::nullopt;
    const QByteArray bytes = process.readAllStandardOutput();
    const auto* samples = reinterpret_cast<const float*>(bytes.constData());
    const qsizetype count = bytes.size() / static_cast<qsizetype>(sizeof(float));
    // Output without a single sample counts as a failure, which also keeps the division below from
    // being by zero.
    if (count == 0)
        return std::nullopt;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

// GoogleTest builds a new fixture for each test, so every test has its own folder and a tone that
// starts at position 0.
class AssetWriter : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString path(const char* name = "meeting-ABC.m4a") const
    {
        return QDir(folder.path()).filePath(name);
    }

    QTemporaryDir folder;
    long long position = 0;
};

TEST_F(AssetWriter, TenSecondsOfBuffersBecomeAnAacM4aOfTenSeconds)
{
    // Made as the session recording manager makes it.
    const auto made = SystemAudioAssetWriter::factory()(path(), 48000, 2, 128000);
    ASSERT_TRUE(made);
    // The factory's result is cast to the concrete type to reach its members; a reference cast
    // throws if the factory ever makes another type.
    SystemAudioAssetWriter& writer = dynamic_cast<SystemAudioAssetWriter&>(*made);
    for (int i = 0; i < 1000; ++i) // 1000 × 480 frames at 48 kHz
        writer.appendPCMBuffer(*toneBuffer(480, 2, 48000, position));
    EXPECT_EQ(writer.totalFrameCount(), 480000);
    const auto file = writer.finalize();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->toLocalFile(), path());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &status), 0);
    // Read and write for the owner and nothing for anyone else.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const auto probed = probe(path());
    ASSERT_TRUE(probed) << "ffprobe reads the file";
    EXPECT_EQ(probed->codec, "aac");
    EXPECT_EQ(probed->sampleRate, 48000);
    EXPECT_EQ(probed->channels, 2);
    EXPECT_TRUE(probed->formatName.contains("m4a")) << probed->formatName.toStdString();
    // AAC packs 1024 frames to a packet, about 21 ms at 48 kHz, so the duration needn't come out
    // at exactly 10 seconds. The tolerance leaves room for about two packets.
    EXPECT_NEAR(probed->duration, 10.0, 0.05);
    // The encoder may stray from the requested rate by a quarter, so 96000 to 160000 bits per
    // second pass.
    EXPECT_NEAR(static_cast<double>(probed->bitRate), 128000.0, 128000.0 * 0.25);
    const auto rms = decodedRms(path());
    ASSERT_TRUE(rms) << "ffmpeg decodes the file";
    // A sine's root mean square is its amplitude divided by the square root of two: 0.3 / 1.414 is
    // about 0.212. Silence or a badly scaled signal would fall outside the 0.03 margin.
    EXPECT_NEAR(*rms, 0.3 / std::sqrt(2.0), 0.03) << "the tone is what the file holds";
}

TEST_F(AssetWriter, NoBuffersLeaveNoFileAndRemoveAnOldOne)
{
    {
        QFile old(path());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    SystemAudioAssetWriter writer(path(), 48000, 2, 128000);
    EXPECT_FALSE(writer.finalize());
    EXPECT_FALSE(QFile::exists(path()));
    // Checks the whole folder, so a partial file left under another name would show up too.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(AssetWriter, AnOldFileOrLinkAtThePathIsReplacedNeverWrittenThrough)
{
    const QString victim = path("victim.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // The output path is now a link to the victim. A writer that opened the path as it stands
    // would follow the link and overwrite the victim's text.
    ASSERT_TRUE(QFile::link(victim, path()));
    SystemAudioAssetWriter writer(path(), 48000, 2, 128000);
    for (int i = 0; i < 100; ++i)
        writer.appendPCMBuffer(*toneBuffer(480, 2, 48000, position));
    ASSERT_TRUE(writer.finalize());
    EXPECT_FALSE(QFileInfo(path()).isSymLink());
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    const auto probed = probe(path());
    ASSERT_TRUE(probed);
    EXPECT_NEAR(probed->duration, 1.0, 0.05);
}

TEST_F(AssetWriter, AFileThatCannotBeWrittenToItsEndIsRemovedAndNotHandedOut)
{
    SystemAudioAssetWriter writer(path(), 48000, 2, 128000);
    {
        // At 128000 bits per second the audio takes about 16000 bytes a second, so a 16384-byte
        // cap is reached after roughly one of the ten seconds. The cap object is gone before
        // finalize runs, yet finalize must still report the failure.
        const test::FileSizeCap cap(16 * 1024);
        for (int i = 0; i < 1000; ++i)
            writer.appendPCMBuffer(*toneBuffer(480, 2, 48000, position));
    }
    EXPECT_EQ(writer.totalFrameCount(), 480000) << "the clock counts every buffer";
    EXPECT_FALSE(writer.finalize());
    EXPECT_FALSE(QFile::exists(path()));
}

// The writer is made for 48 kHz stereo, but the file must follow the first buffer: 44.1 kHz mono.
// The stereo buffer that comes later doesn't fit, so its 44100 frames are counted as silence: 100
// × 441 + 44100 = 88200 frames, or 2 seconds.
TEST_F(AssetWriter, TheFirstBufferSetsTheFormatAndAnOddBufferStillAdvancesTheClock)
{
    SystemAudioAssetWriter writer(path(), 48000, 2, 128000);
    for (int i = 0; i < 100; ++i)
        writer.appendPCMBuffer(*toneBuffer(441, 1, 44100, position)); // 1 s mono at 44.1 kHz
    long long other = 0;
    writer.appendPCMBuffer(*toneBuffer(44100, 2, 44100, other)); // another layout: 1 s of silence
    EXPECT_EQ(writer.totalFrameCount(), 88200);
    ASSERT_TRUE(writer.finalize());
    const auto probed = probe(path());
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->sampleRate, 44100);
    EXPECT_EQ(probed->channels, 1);
    EXPECT_NEAR(probed->duration, 2.0, 0.05);
}

struct SampleCase {
    const char* name;
    float value;
    std::int16_t expected;
};

class CaptureSampleConversion : public testing::TestWithParam<SampleCase> {};

TEST_P(CaptureSampleConversion, FloatBecomesSixteenBit)
{
    EXPECT_EQ(SystemAudioCaptureBufferWriter::int16Sample(GetParam().value), GetParam().expected);
}

// The expected values follow from clamping to -1..1, scaling by 32767 and dropping the fraction:
// 0.5 gives 16383.5 and so 16383, and -0.00002 gives about -0.66 and so 0. The scale is symmetric,
// so the lowest result is -32767, not -32768. NaN, which compares false with everything, must come
// out as full scale.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureSampleConversion,
    testing::Values(SampleCase{"One", 1.0f, 32767}, SampleCase{"MinusOne", -1.0f, -32767},
                    SampleCase{"Half", 0.5f, 16383}, SampleCase{"MinusTwo", -2.0f, -32767},
                    SampleCase{"AboveOne", 3.0f, 32767},
                    SampleCase{"NaN", std::numeric_limits<float>::quiet_NaN(), 32767},
                    SampleCase{"SmallNegativeTruncatesTowardsZero", -0.00002f, 0}),
    [](const auto& info) { return info.param.name; });

TEST(CaptureBufferWriter, WritesSixteenBitCafFromFloatAndCountsFrames)
{
    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath("rezuror-system-audio-X.caf");
    {
        SystemAudioCaptureBufferWriter writer(file);
        EXPECT_FALSE(QFile::exists(file)) << "nothing is made before the first buffer";
        long long position = 0;
        for (int i = 0; i < 10; ++i)
            writer.append(*toneBuffer(441, 2, 44100, position));
        EXPECT_EQ(writer.capturedFrameCount(), 4410);
    } // the file is complete once its writer goes
    const auto audio = test::readAudioFile(file);
    ASSERT_TRUE(audio);
    // libsndfile packs the container and the sample encoding into one integer, so each is masked
    // out before it is compared.
    EXPECT_EQ((audio->format & SF_FORMAT_TYPEMASK), SF_FORMAT_CAF);
    EXPECT_EQ((audio->format & SF_FORMAT_SUBMASK), SF_FORMAT_PCM_16);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(audio->frames(), 4410);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

} // namespace
} // namespace rezuror
