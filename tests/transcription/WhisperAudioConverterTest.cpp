/*
 * Runs the recording converter with the real sox program and inspects what it leaves behind. The
 * success path synthesises speech, wraps it in a CAF, converts it and then examines the WAV in
 * three ways: its format fields, its duration against the original, and the data chunk as the
 * locator sees it. The failure paths separate two kinds of error: sox running and rejecting its
 * input, and sox not finishing in time. Commands go through an executor passed to the converter,
 * which lets one test substitute a much shorter time limit.
 */
#include "transcription/WhisperAudioConverter.h"
#include "cloud/WAVDataChunkLocator.h"
#include "support/SpeechSamples.h"
#include "transcription/SystemExternalCommandExecutor.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace rezuror {
namespace {

// The zero defaults match none of the values the test expects.
struct WaveFormat {
    quint16 audioFormat = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint16 bitsPerSample = 0;
};

// The "fmt " chunk of a WAV file, read directly from the bytes.
std::optional<WaveFormat> waveFormat(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    const qsizetype fmt = bytes.indexOf("fmt ");
    // Reading needs the 8-byte chunk header and 16 bytes of payload after the identifier's
    // position, hence 24. The chunk cannot begin before offset 12, where the RIFF header ends.
    if (!bytes.startsWith("RIFF") || fmt < 12 || bytes.size() < fmt + 24) {
        return std::nullopt;
    }
    // Past the identifier and size, the payload holds the format at 0, channels at 2, sample rate
    // at 4 and bits per sample at 14. The bytes from 8 to 13, byte rate and block alignment, are
    // skipped.
    const char* p = bytes.constData() + fmt + 8;
    return WaveFormat{qFromLittleEndian<quint16>(p), qFromLittleEndian<quint16>(p + 2),
                      qFromLittleEndian<quint32>(p + 4), qFromLittleEndian<quint16>(p + 14)};
}

class WhisperAudioConverterTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(directory.isValid()); }
    QTemporaryDir directory;
    SystemExternalCommandExecutor executor;
};

TEST_F(WhisperAudioConverterTest, ConvertsACafRecordingTo16kMono16BitWav)
{
    const QString speech = directory.filePath("speech.wav");
    // The source is 48 kHz stereo, so the conversion has to change both the rate and the channel
    // count to pass.
    ASSERT_TRUE(
        test::synthesizeSpeechWav("Convert this recording for the cloud.", 48000, 2, speech));
    // The recorder's container: make a CAF from the speech with sox itself.
    const QString caf = directory.filePath("rezuror-recording.caf");
    const auto made = executor.run("/usr/bin/sox", {speech, caf});
    ASSERT_TRUE(made && made->exitCode == 0) << (made ? made->combinedOutput().toStdString() : "");

    const QString wav = directory.filePath("rezuror-cloud.wav");
    const auto converted = WhisperAudioConverter::convertRecordingToWhisperWAV(caf, wav, executor);
    ASSERT_TRUE(converted.has_value());

    const auto format = waveFormat(wav);
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(format->audioFormat, 1); // integer PCM
    EXPECT_EQ(format->channels, 1);
    EXPECT_EQ(format->sampleRate, 16000u);
    EXPECT_EQ(format->bitsPerSample, 16);

    const auto original = test::readWavFile(speech);
    const auto result = test::readWavFile(wav);
    ASSERT_TRUE(original && result);
    // A hundredth of a second is 160 frames at 16 kHz, room for rounding at the ends but not for a
    // wrong rate, which would stretch or shrink the duration.
    EXPECT_NEAR(result->durationSeconds(), original->durationSeconds(), 0.01);

    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto chunk = WAVDataChunkLocator::locateDataChunk(file);
    ASSERT_TRUE(chunk.has_value());
    // The chunk length is in bytes and each 16-bit sample takes two. Equality also shows that the
    // header carries the real size and not a placeholder.
    EXPECT_EQ(chunk->length, result->samples.size() * 2);
}

TEST_F(WhisperAudioConverterTest, UnreadableRecordingFailsWithSoxsMessage)
{
    const QString garbage = directory.filePath("broken.caf");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not audio at all");
    file.close();
    const QString wav = directory.filePath("out.wav");

    const auto converted =
        WhisperAudioConverter::convertRecordingToWhisperWAV(garbage, wav, executor);
    ASSERT_FALSE(converted.has_value());
    // A sox that ran and failed arrives as a transcription error, whereas one that was stopped
    // arrives as a command execution error, as the next test shows.
    const auto* error = std::get_if<WhisperModelTranscriptionError>(&converted.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, WhisperModelTranscriptionError::Kind::audioConversionFailed);
    EXPECT_TRUE(error->description().startsWith("Audio conversion failed. sox"))
        << error->description().toStdString();
    // The detail keeps sox's own wording, which names the file it could not read.
    EXPECT_TRUE(error->detail.contains("broken.caf")) << error->detail.toStdString();
}

TEST_F(WhisperAudioConverterTest, AHungConverterIsStoppedAndReported)
{
    // sox reading from a FIFO that nobody writes blocks for ever; the time-out ends it.
    const QString fifo = directory.filePath("never.caf");
    // The path exists, so sox gets as far as opening it, and that open waits for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A separate executor with both durations at 100 ms, so that the test ends quickly; the
    // fixture's executor keeps its default limits.
    SystemExternalCommandExecutor impatient({std::chrono::milliseconds(100),
                                             std::chrono::milliseconds(100),
                                             SystemExternalCommandExecutor::minimalEnvironment()});
    const auto converted = WhisperAudioConverter::convertRecordingToWhisperWAV(
        fifo, directory.filePath("out.wav"), impatient);
    ASSERT_FALSE(converted.has_value());
    const auto* error = std::get_if<ExternalCommandExecutionError>(&converted.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, ExternalCommandExecutionError::Kind::timedOut);
    EXPECT_EQ(error->path, "/usr/bin/sox");
}

} // namespace
} // namespace rezuror
