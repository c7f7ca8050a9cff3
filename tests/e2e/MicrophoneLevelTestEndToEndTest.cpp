// The Microphone settings' level test in the real program, with speech played into the test
// microphone at known levels: the meter shows the level the speech is spoken at, and the test
// never says that it hears nothing while the speech goes on, pauses between words included.
#include "e2e/AccessibleControls.h"
#include "e2e/RezurorUnderTest.h"
#include "e2e/SettingsThroughTheWindow.h"
#include "e2e/XTestKeyboard.h"
#include "support/EventLoopWait.h"
#include "support/MicrophoneFeeder.h"
#include "support/SpeechSamples.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::RezurorUnderTest;

constexpr int meterSegments = 12;
constexpr int rate = test::MicrophoneFormat::sampleRate;

double decibels(double amplitude)
{
    return 20.0 * std::log10(std::max(amplitude, 0.000001));
}

// Speech scaled so that its RMS over the whole utterance is `level` dBFS.
std::vector<float> speechAt(const std::vector<float>& speech, double level)
{
    double sum = 0;
    for (float sample : speech)
        sum += static_cast<double>(sample) * sample;
    const double rms =
        std::sqrt(sum / static_cast<double>(std::max<std::size_t>(speech.size(), 1)));
    const double gain = std::pow(10.0, level / 20.0) / std::max(rms, 1e-9);
    std::vector<float> scaled;
    scaled.reserve(speech.size());
    for (float sample : speech)
        scaled.push_back(static_cast<float>(std::clamp(sample * gain, -1.0, 1.0)));
    return scaled;
}

// The lit segments a meter of (dB + 60) / 60 shows for the speech as a listener hears it: the
// median over the utterance of the loudest 10 ms of each 300 ms.
int segmentsOfTheSpokenLevel(const std::vector<float>& speech)
{
    const std::size_t block = rate / 100;
    std::vector<double> blocks;
    for (std::size_t start = 0; start + block <= speech.size(); start += block) {
        double sum = 0;
        for (std::size_t index = start; index < start + block; ++index)
            sum += static_cast<double>(speech[index]) * speech[index];
        blocks.push_back(decibels(std::sqrt(sum / static_cast<double>(block))));
    }
    std::vector<double> loudest;
    for (std::size_t start = 0; start + 30 <= blocks.size(); start += 30)
        loudest.push_back(*std::max_element(blocks.begin() + start, blocks.begin() + start + 30));
    std::sort(loudest.begin(), loudest.end());
    const double level = loudest.empty() ? -120.0 : loudest[loudest.size() / 2];
    return static_cast<int>(std::ceil(std::clamp((level + 60.0) / 60.0, 0.0, 1.0) * meterSegments));
}

// The lit segments of the speech's loudest sample: no buffer's RMS level is above it.
int segmentsOfThePeak(const std::vector<float>& speech)
{
    float peak = 0;
    for (float sample : speech)
        peak = std::max(peak, std::abs(sample));
    return static_cast<int>(
        std::ceil(std::clamp((decibels(peak) + 60.0) / 60.0, 0.0, 1.0) * meterSegments));
}

// The lit segments the meter's accessible name tells, or -1.
int litSegments(const std::optional<QString>& meterName)
{
    static const QRegularExpression pattern(QStringLiteral("^Input level (\\d+) of 12$"));
    const auto match = pattern.match(meterName.value_or(QString()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

TEST(MicrophoneLevelTestEndToEndTest, TheMeterAndTheMessageFollowSpeechAtEachLevel)
{
    REZUROR_REQUIRE_DISPLAY();
    REZUROR_REQUIRE_MICROPHONE();
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_SECRET_SERVICE();
    REZUROR_REQUIRE_ATSPI();
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    auto speech = test::speechSamples(
        QStringLiteral("the quick brown fox jumps over the lazy dog, and then it keeps on "
                       "talking about the weather for a little while longer"),
        rate);
    ASSERT_TRUE(speech.has_value()) << speech.error().toStdString();

    RezurorUnderTest program;
    ASSERT_TRUE(program.start().has_value());
    test::XTestKeyboard keyboard;
    test::SettingsThroughTheWindow settings(program, keyboard);
    ASSERT_TRUE(test::done(settings.openSection(QStringLiteral("Microphone"))));
    AccessibleControls window(program.processIdentifier());
    test::MicrophoneFeeder microphone;
    ASSERT_TRUE(microphone.start().has_value());
    const QRegularExpression meter(QStringLiteral("^Input level "));
    const QRegularExpression message(
        QStringLiteral("^(Listening on |No signal|Retrying|Starting microphone)"));

    for (const double level : {-40.0, -20.0, -6.0}) {
        const std::string name = std::to_string(static_cast<int>(level)) + " dBFS";
        const std::vector<float> samples = speechAt(*speech, level);
        const int expected = segmentsOfTheSpokenLevel(samples);
        // The speech goes on long after the test's grace time; it starts with the test, as
        // the microphone is read from then on. The readings come as fast as the
        // accessibility bus answers, which on a loaded machine may be many seconds each: the
        // speech is kept several copies ahead of the microphone until enough readings were
        // taken, and what is left of it is dropped then.
        constexpr int copiesAhead = 4;
        const qint64 copyBytes =
            static_cast<qint64>(samples.size()) * test::MicrophoneFormat::bytesPerFrame;
        qint64 fedBytes = microphone.queuedBytesWritten();
        const auto feedAhead = [&] {
            while (fedBytes - microphone.queuedBytesWritten() < copiesAhead * copyBytes) {
                microphone.feedSamples(samples);
                fedBytes += copyBytes;
            }
        };
        feedAhead();
        ASSERT_TRUE(test::done(settings.press(QStringLiteral("Start Level Test")))) << name;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return window.nameMatching(message).value_or(QString()).startsWith(
                    QStringLiteral("Listening on "));
            },
            30s))
            << name;
        const auto speaking = std::chrono::steady_clock::now();
        std::vector<int> readings;
        QStringList messages;
        while (readings.size() < 5 && std::chrono::steady_clock::now() - speaking < 90s) {
            feedAhead();
            const int lit = litSegments(window.nameMatching(meter));
            const QString said = window.nameMatching(message).value_or(QString());
            if (std::chrono::steady_clock::now() - speaking < 1500ms || microphone.isDrained())
                continue;
            readings.push_back(lit);
            messages << said;
        }
        ASSERT_GE(readings.size(), 3u) << name << ": too few readings while the speech played";
        for (const QString& said : messages)
            EXPECT_TRUE(said.startsWith(QStringLiteral("Listening on ")))
                << name << ": the test said \"" << said.toStdString() << "\" during speech";
        std::sort(readings.begin(), readings.end());
        const int median = readings[readings.size() / 2];
        EXPECT_GE(median, expected - 2) << name << ": the meter showed " << median << " of "
                                        << meterSegments << " for speech at " << expected;
        EXPECT_LE(readings.back(), segmentsOfThePeak(samples)) << name;
        std::printf("[ LEVEL    ] %s: speech at %d of %d segments, the meter read", name.c_str(),
                    expected, meterSegments);
        for (const int lit : readings)
            std::printf(" %d", lit);
        std::printf("\n");
        // The next level's speech must not queue behind what is left of this one; the pipe
        // is read only while the level test records.
        microphone.discardQueued();
        ASSERT_TRUE(microphone.waitUntilDrained(10s)) << name;
        ASSERT_TRUE(test::done(settings.press(QStringLiteral("Stop Level Test")))) << name;
    }
    EXPECT_TRUE(program.quit().has_value());
}

} // namespace
} // namespace rezuror
