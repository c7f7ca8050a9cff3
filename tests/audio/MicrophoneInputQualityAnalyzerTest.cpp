/*
 * Checks how the level of microphone input is judged. Each ingested buffer adds its RMS and peak
 * level to what the analyzer has gathered, and an assessment comes back only once there is enough
 * duration and enough activity. The thresholds are tested on makeAssessment, which takes whole
 * lists of levels, and the running analyzer is then held to the same answers after each buffer.
 * Further tests cover the percentile arithmetic beneath both, the summary line and the raw status
 * names.
 */
#include "audio/MicrophoneInputQualityAnalyzer.h"
#include "audio/PCMLevelNormalization.h"
#include "audio/RunningPercentile.h"

#include "AudioTestBuffers.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <random>

namespace rezuror {
namespace {

// 1/64 s (exact in binary, so durations add up exactly) of a square wave: RMS and peak
// both at `decibels`.
platform::AudioPCMBufferPtr bufferAt(double decibels, std::uint32_t frames = 750)
{
    // Amplitude is 10^(dB/20), so -20 dB gives 0.1 and -6 dB about 0.501. The 1/64 s holds for the
    // default 750 frames at 48000 Hz.
    const auto amplitude = static_cast<float>(std::pow(10.0, decibels / 20.0));
    std::vector<float> samples(frames);
    for (std::uint32_t index = 0; index < frames; ++index) {
        samples[index] = index % 2 == 0 ? amplitude : -amplitude;
    }
    return test::monoBuffer(samples);
}

// Expands runs of value and count: {{-50, 40}, {-20, 60}} becomes 40 times -50 followed by 60
// times -20.
std::vector<double> repeated(std::initializer_list<std::pair<double, int>> runs)
{
    std::vector<double> values;
    for (const auto& [value, count] : runs) {
        values.insert(values.end(), static_cast<std::size_t>(count), value);
    }
    return values;
}

TEST(MicrophoneInputQualityAnalyzer, PercentileInterpolatesBetweenRanks)
{
    const std::vector<double> two{-40, -20};
    // The rank is the quantile times (count - 1), so 0.9 lies nine tenths of the way from -40 to
    // -20. An empty list gives the floor of -120, and quantiles outside 0 to 1 are held to the
    // ends.
    EXPECT_DOUBLE_EQ(MicrophoneInputQualityAnalyzer::percentile(two, 0.9), -22);
    EXPECT_DOUBLE_EQ(MicrophoneInputQualityAnalyzer::percentile(two, 0.2), -36);
    EXPECT_DOUBLE_EQ(MicrophoneInputQualityAnalyzer::percentile({}, 0.5), -120);
    const std::vector<double> one{-7};
    EXPECT_DOUBLE_EQ(MicrophoneInputQualityAnalyzer::percentile(one, 0.9), -7);
    EXPECT_DOUBLE_EQ(MicrophoneInputQualityAnalyzer::percentile(two, 1.5), -20);
    EXPECT_DOUBLE_EQ(MicrophoneInputQualityAnalyzer::percentile(two, -1), -40);
}

TEST(MicrophoneInputQualityAnalyzer, RunningPercentileEqualsSortingEverything)
{
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> level(-120, 0);
    for (const double quantile : {0.0, 0.2, 0.5, 0.9, 0.95, 1.0}) {
        RunningPercentile running(quantile);
        std::vector<double> all;
        for (int index = 0; index < 2000; ++index) {
            // Repeated values too, as quantised levels give.
            const double value = index % 5 == 0 ? -60.0 : level(random);
            running.insert(value);
            all.push_back(value);
            // A sorted copy after each insert checks every size from 1 to 2000, odd and even, and
            // not just the final state.
            std::vector<double> sorted = all;
            std::sort(sorted.begin(), sorted.end());
            ASSERT_DOUBLE_EQ(running.value(), MicrophoneInputQualityAnalyzer::percentile(sorted, quantile))
                << "quantile " << quantile << " after " << all.size();
        }
        // Once cleared it must answer as percentile does for an empty list.
        running.clear();
        EXPECT_EQ(running.count(), 0u);
        EXPECT_DOUBLE_EQ(running.value(), -120);
    }
}

// One row of the threshold table. rms and peaks run in parallel with one entry per buffer, and an
// empty status means that no verdict is expected.
struct ClassificationCase {
    const char* name;
    std::vector<double> rms;
    std::vector<double> peaks;
    std::optional<MicrophoneInputQualityStatus> status;

    // GoogleTest finds this by argument-dependent lookup and prints the name of a failing case
    // instead of its raw bytes.
    friend void PrintTo(const ClassificationCase& c, std::ostream* os) { *os << c.name; }
};

class Classification : public ::testing::TestWithParam<ClassificationCase> {};

TEST_P(Classification, FollowsTheThresholds)
{
    const auto& c = GetParam();
    // 3.0 s is past the minimum duration, so only the levels decide each case.
    const auto assessment = MicrophoneInputQualityAnalyzer::makeAssessment(c.rms, c.peaks, 3.0);
    // This has to be fatal: the status is dereferenced below and exists only when both sides agree
    // that there is one.
    ASSERT_EQ(assessment.has_value(), c.status.has_value());
    if (assessment) {
        EXPECT_EQ(assessment->status, *c.status);
        EXPECT_DOUBLE_EQ(assessment->contrastDecibels, assessment->speechLevelDecibels - assessment->noiseFloorDecibels);
    }
}

// "inactive" has 10 of 100 buffers above -38, an activity of 0.10 and so under 0.12. In
// "quietFloorIsGood" half of the buffers lie at exactly -38, so that level has to count as active.
// The case names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rules, Classification,
    ::testing::Values(
        // Speech at -30 dB (90th percentile) with peaks at -20: weak.
        ClassificationCase{"weak", repeated({{-30, 100}}), repeated({{-20, 100}}),
                           MicrophoneInputQualityStatus::weakSpeech},
        // The same speech with peaks at -15 is not weak (peaks too high); contrast 0 over
        // a floor of -30 is noisy.
        ClassificationCase{"peaksTooHighForWeak", repeated({{-30, 100}}), repeated({{-15, 100}}),
                           MicrophoneInputQualityStatus::noisyBackground},
        // Floor -35 under speech -28 (contrast 7): noisy.
        ClassificationCase{"noisy", repeated({{-35, 50}, {-28, 50}}), repeated({{-10, 100}}),
                           MicrophoneInputQualityStatus::noisyBackground},
        // The same contrast over a floor of -45 is good. Activity stays above 0.12.
        ClassificationCase{"quietFloorIsGood", repeated({{-45, 50}, {-38, 50}}), repeated({{-10, 100}}),
                           MicrophoneInputQualityStatus::good},
        ClassificationCase{"clearSpeech", repeated({{-50, 40}, {-20, 60}}), repeated({{-6, 100}}),
                           MicrophoneInputQualityStatus::good},
        // Nearly all buffers below -38: too little activity for any verdict.
        ClassificationCase{"inactive", repeated({{-50, 90}, {-20, 10}}), repeated({{-6, 100}}), std::nullopt},
        ClassificationCase{"mismatchedLists", repeated({{-20, 10}}), repeated({{-6, 9}}), std::nullopt},
        ClassificationCase{"empty", {}, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MicrophoneInputQualityAnalyzer, NothingBeforeOnePointEightSeconds)
{
    MicrophoneInputQualityAnalyzer analyzer;
    // 115 buffers: 1.797 s, loud.
    for (int index = 0; index < 115; ++index) {
        EXPECT_FALSE(analyzer.ingest(*bufferAt(-6))) << index;
    }
    // The 116th buffer brings the total to 116 / 64 = 1.8125 s, the first value past 1.8.
    const auto first = analyzer.ingest(*bufferAt(-6));
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->analyzedDurationSeconds, 116.0 / 64.0);
    EXPECT_EQ(first->status, MicrophoneInputQualityStatus::noisyBackground); // no contrast at all
}

TEST(MicrophoneInputQualityAnalyzer, QuietInputNeverGetsAnAssessment)
{
    MicrophoneInputQualityAnalyzer analyzer;
    // 400 buffers are 6.25 s, far beyond the minimum duration, so only the missing activity at -45
    // dB can hold the assessment back.
    for (int index = 0; index < 400; ++index) {
        EXPECT_FALSE(analyzer.ingest(*bufferAt(-45)));
    }
}

TEST(MicrophoneInputQualityAnalyzer, EveryLaterBufferGivesANewAssessment)
{
    MicrophoneInputQualityAnalyzer analyzer;
    std::optional<MicrophoneInputQualityAssessment> previous;
    int assessments = 0;
    for (int index = 0; index < 300; ++index) {
        // Half of the buffers are loud and half quiet, which gives an activity near 0.5 and a
        // contrast of 38 dB.
        const auto result = analyzer.ingest(*bufferAt(index % 2 == 0 ? -50 : -12));
        // Index 115 is the 116th buffer, the first with enough duration. From there to 299 makes
        // the 185 assessments counted at the end.
        if (index >= 115) {
            ASSERT_TRUE(result) << index;
            EXPECT_EQ(result->status, MicrophoneInputQualityStatus::good);
            if (previous) {
                // The duration covers everything since the start, so it has to grow with each
                // buffer; a sliding window would level off.
                EXPECT_GT(result->analyzedDurationSeconds, previous->analyzedDurationSeconds);
            }
            previous = result;
            ++assessments;
        }
    }
    EXPECT_EQ(assessments, 185);
}

TEST(MicrophoneInputQualityAnalyzer, IngestAgreesWithTheWholeListClassification)
{
    MicrophoneInputQualityAnalyzer analyzer;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> level(-70, -3);
    std::vector<double> rms;
    std::vector<double> peaks;
    double duration = 0;
    for (int index = 0; index < 600; ++index) {
        // Lengths of 480, 512 and 544 frames take turns, so the duration has to be summed from
        // real frame counts and cannot be a count of buffers times a constant.
        const auto buffer = bufferAt(level(random), 480 + static_cast<std::uint32_t>(index % 3) * 32);
        // Levels are measured from the buffer and not taken from the random draw, because storing
        // the amplitude as a float shifts them slightly.
        rms.push_back(*PCMLevelNormalization::rmsDecibelLevel(*buffer));
        peaks.push_back(*PCMLevelNormalization::peakDecibelLevel(*buffer));
        duration += buffer->frameLength() / 48000.0;
        // The lists already include this buffer, just as ingest counts the buffer it is given.
        const auto expected = MicrophoneInputQualityAnalyzer::makeAssessment(rms, peaks, duration);
        const auto actual = analyzer.ingest(*buffer);
        if (expected) {
            ASSERT_TRUE(actual) << index;
            EXPECT_EQ(actual->status, expected->status);
            EXPECT_DOUBLE_EQ(actual->speechLevelDecibels, expected->speechLevelDecibels);
            EXPECT_DOUBLE_EQ(actual->noiseFloorDecibels, expected->noiseFloorDecibels);
            EXPECT_DOUBLE_EQ(actual->speechActivityRatio, expected->speechActivityRatio);
            // A looser bound than for the levels, since the two sums of durations may round
            // differently.
            EXPECT_NEAR(actual->analyzedDurationSeconds, expected->analyzedDurationSeconds, 1e-9);
        } else {
            // Both must also agree on giving no verdict, as for the first 168 buffers, which add
            // up to 1.792 s.
            ASSERT_FALSE(actual) << index;
        }
    }
}

TEST(MicrophoneInputQualityAnalyzer, ResetStartsANewDictation)
{
    MicrophoneInputQualityAnalyzer analyzer;
    // 200 buffers are 3.125 s, enough for assessments, so the empty answer after the reset can
    // only come from forgotten history.
    for (int index = 0; index < 200; ++index) {
        analyzer.ingest(*bufferAt(-6));
    }
    analyzer.reset();
    EXPECT_FALSE(analyzer.ingest(*bufferAt(-6)));
}

TEST(MicrophoneInputQualityAssessment, SummaryLine)
{
    // The fields are status, duration, speech, noise, contrast and activity, in that order. The
    // activity is a ratio and is printed as a percentage: 0.625 becomes 63%.
    const MicrophoneInputQualityAssessment assessment{MicrophoneInputQualityStatus::good, 4.2, -21.4, -48.0, 26.6,
                                                      0.625};
    EXPECT_EQ(assessment.summaryLine().toStdString(),
              "status=good duration=4.2s speech=-21 dB noise=-48 dB contrast=27 dB activity=63%");
    // Exact halves pin the rounding down. Decibels and percentages go away from zero (-30.5 to
    // -31, 12.5 to 13), while the duration goes to the even digit (12.25 to 12.2).
    const MicrophoneInputQualityAssessment halves{MicrophoneInputQualityStatus::noisyBackground, 12.25, -30.5, -40.5,
                                                  10.5, 0.125};
    EXPECT_EQ(halves.summaryLine().toStdString(), std::string("status=noisy_background duration=12.2s speech=-31 dB noise=-41 dB "
                                                   "contrast=11 dB activity=13%"));
}

// The line is read by tools and pasted into reports: its numbers never follow the user's
// locale, which the application takes over from the environment at start.
TEST(MicrophoneInputQualityAssessment, SummaryLineKeepsTheFullStopInADecimalCommaLocale)
{
    // The locale is compiled into a temporary folder, so the test does not depend on which locales
    // are installed.
    QTemporaryDir locales;
    ASSERT_TRUE(locales.isValid());
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    ASSERT_TRUE(localedef.waitForFinished(60000) && localedef.exitCode() == 0)
        << "localedef and the locales sources are needed: "
        << localedef.readAllStandardError().toStdString();
    const QByteArray previousPath = qgetenv("LOCPATH");
    // glibc looks for locales in LOCPATH, so this must be set before setlocale is called.
    qputenv("LOCPATH", QFile::encodeName(locales.path()));
    // Copied into a string, because the pointer setlocale returns may not survive the next call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char printed[16];
    // Printed while the locale is active but checked only after it is restored, so that a failed
    // check cannot leave the comma behind for later tests.
    std::snprintf(printed, sizeof printed, "%.1f", 4.2);

    const MicrophoneInputQualityAssessment assessment{
        MicrophoneInputQualityStatus::good, 4.2, -21.4, -48.0, 26.6, 0.625};
    const QString line = assessment.summaryLine();
    std::setlocale(LC_NUMERIC, previous.c_str());
    // A null array means that the variable was not set at all, so it is removed again and not left
    // as an empty value.
    if (previousPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", previousPath);

    // Without this guard the test would also pass if the locale had no effect.
    ASSERT_STREQ(printed, "4,2") << "the locale must really use a decimal comma";
    EXPECT_EQ(line.toStdString(),
              "status=good duration=4.2s speech=-21 dB noise=-48 dB contrast=27 dB activity=63%");
}

TEST(MicrophoneInputQualityStatus, RawValues)
{
    // The raw values are in snake case and matched exactly, so the enumerator's own spelling
    // "weakSpeech" is refused.
    EXPECT_EQ(toRawValue(MicrophoneInputQualityStatus::weakSpeech), QStringLiteral("weak_speech"));
    EXPECT_EQ(microphoneInputQualityStatusFromRawValue(QStringLiteral("noisy_background")),
              MicrophoneInputQualityStatus::noisyBackground);
    EXPECT_FALSE(microphoneInputQualityStatusFromRawValue(QStringLiteral("weakSpeech")));
}

} // namespace
} // namespace rezuror
