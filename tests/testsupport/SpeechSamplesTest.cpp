// Speech made for the audio tests must really be speech at the asked format.

#include "support/SpeechSamples.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace rezuror::test {
namespace {

// Root mean square level, used to tell speech from silence. Samples of 0.5 and -0.5 give a sum of
// 0.5, a mean of 0.25 and a level of 0.5.
double rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const float sample : samples) {
        sum += static_cast<double>(sample) * sample;
    }
    // Dividing 0.0 by a size of zero would give NaN, so no samples count as silence.
    return samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
}

TEST(SpeechSamples, SynthesizesAWavInTheAskedFormat)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath("speech.wav");
    const auto made =
        synthesizeSpeechWav("-dash at the start is text, not an option", 44100, 2, path);
    ASSERT_TRUE(made) << made.error().toStdString();

    const auto audio = readWavFile(path);
    ASSERT_TRUE(audio) << audio.error().toStdString();
    EXPECT_EQ(audio->sampleRate, 44100);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_GT(audio->durationSeconds(), 1.0);
    EXPECT_LT(audio->durationSeconds(), 10.0);
    EXPECT_GT(rms(audio->samples), 0.01);
}

TEST(SpeechSamples, Gives16kMonoSamplesWhoseLengthFollowsTheText)
{
    const std::vector<float> shortSpeech = speechSamples16kMono("Hello.");
    const std::vector<float> longSpeech =
        speechSamples16kMono("Hello. This sentence is a good deal longer than the first one.");
    // With an empty short result the length check below would pass for nearly any long one, so the
    // test stops here.
    ASSERT_FALSE(shortSpeech.empty());
    EXPECT_GT(longSpeech.size(), 2 * shortSpeech.size());
    EXPECT_GT(rms(longSpeech), 0.01);
    for (const float sample : longSpeech) {
        ASSERT_LE(std::abs(sample), 1.0f);
    }
}

TEST(SpeechSamples, ReadWavRefusesWhatIsNotAWav)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath("not.wav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first tag is RIFX where a WAV file has RIFF, though WAVE and fmt stand in their usual
    // places. The data also ends before any format fields.
    file.write("RIFX1234WAVEfmt ");
    // Closing flushes the buffered bytes, so the reader finds them on disk.
    file.close();
    EXPECT_FALSE(readWavFile(path));
    EXPECT_FALSE(readWavFile(directory.filePath("missing.wav")));
}

} // namespace
} // namespace rezuror::test
