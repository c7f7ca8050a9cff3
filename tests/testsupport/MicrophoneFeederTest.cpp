// What the feeder writes must come out of the PulseAudio pipe microphone as audio, at the
// pace of a real microphone.

#include "support/MicrophoneFeeder.h"
#include "support/SpeechSamples.h"
#include "support/TestServices.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

namespace rezuror::test {
namespace {

constexpr int recordRate = 16000;

// Records `seconds` of mono s16 audio from the pipe microphone through parec.
class MicrophoneRecorder {
public:
    bool start()
    {
        process_.start("parec", {"--device=" + microphoneSourceName(), "--format=s16le",
                                 "--rate=" + QString::number(recordRate), "--channels=1", "--raw",
                                 "--latency-msec=20"});
        return process_.waitForStarted(5000);
    }

    // Reads until `seconds` of audio came in; false when the recorder stopped first.
    bool read(double seconds, std::vector<float>& samples)
    {
        const qint64 wanted = static_cast<qint64>(seconds * recordRate) * 2;
        while (buffer_.size() < wanted) {
            if (!process_.waitForReadyRead(10000)) {
                return false;
            }
            buffer_ += process_.readAllStandardOutput();
        }
        samples.clear();
        for (qint64 i = 0; i + 1 < wanted; i += 2) {
            const qint16 value = static_cast<qint16>(static_cast<quint8>(buffer_[i]) |
                                                     static_cast<quint8>(buffer_[i + 1]) << 8);
            samples.push_back(value / 32768.0f);
        }
        buffer_.remove(0, wanted);
        return true;
    }

    ~MicrophoneRecorder()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
    QByteArray buffer_;
};

double peak(const std::vector<float>& samples)
{
    double loudest = 0.0;
    for (const float sample : samples) {
        loudest = std::max(loudest, static_cast<double>(std::abs(sample)));
    }
    return loudest;
}

TEST(MicrophoneFeeder, SpeechComesOutOfThePipeMicrophoneAndSilenceAfterIt)
{
    REZUROR_REQUIRE_MICROPHONE();
    MicrophoneRecorder recorder;
    ASSERT_TRUE(recorder.start());

    MicrophoneFeeder feeder;
    const auto started = feeder.start();
    ASSERT_TRUE(started) << started.error().toStdString();
    const auto speech =
        speechSamples("Testing the microphone, one two three.", MicrophoneFormat::sampleRate);
    ASSERT_TRUE(speech) << speech.error().toStdString();
    const double speechSeconds = static_cast<double>(speech->size()) / MicrophoneFormat::sampleRate;
    feeder.feedSilence(std::chrono::milliseconds(300));
    feeder.feedSamples(*speech);

    std::vector<float> heard;
    ASSERT_TRUE(recorder.read(speechSeconds + 1.0, heard));
    EXPECT_GT(peak(heard), 0.2);
    EXPECT_TRUE(feeder.waitUntilDrained(std::chrono::seconds(5)));
    EXPECT_EQ(feeder.queuedBytesWritten(),
              static_cast<qint64>(speech->size() + MicrophoneFormat::sampleRate * 3 / 10) *
                  MicrophoneFormat::bytesPerFrame);

    // With nothing queued the feeder keeps the clock going with silence.
    std::vector<float> quiet;
    ASSERT_TRUE(recorder.read(1.0, quiet)); // flushes what remained of the speech
    ASSERT_TRUE(recorder.read(0.5, quiet));
    EXPECT_LT(peak(quiet), 0.01);
    EXPECT_TRUE(feeder.error().isEmpty()) << feeder.error().toStdString();
}

TEST(MicrophoneFeeder, RealTimePacingTakesAboutAsLongAsTheAudio)
{
    REZUROR_REQUIRE_MICROPHONE();
    // PulseAudio reads the FIFO only while something records from the source.
    MicrophoneRecorder recorder;
    ASSERT_TRUE(recorder.start());
    MicrophoneFeeder feeder;
    ASSERT_TRUE(feeder.start());
    feeder.feedSilence(std::chrono::milliseconds(1500));
    // Far less than the 1.5 s of audio: a feeder that dumped it at once would be drained.
    EXPECT_FALSE(feeder.waitUntilDrained(std::chrono::milliseconds(200)));
    EXPECT_TRUE(feeder.waitUntilDrained(std::chrono::seconds(10)));
}

TEST(MicrophoneFeeder, StartFailsClearlyWithoutAFifo)
{
    MicrophoneFeeder feeder(MicrophoneFeeder::Pacing::realTime, "/nonexistent/microphone.fifo");
    const auto started = feeder.start();
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().contains("/nonexistent/microphone.fifo"));
}

} // namespace
} // namespace rezuror::test
