#include "meetings/SilenceAutoStopTracker.h"
#include "meetings/UserDefaultsSilenceAutoStopSettingsStore.h"
#include "platform/defaults/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace rezuror {
namespace {

using Decision = SilenceAutoStopDecision;
using Sample = std::pair<double, double>; // elapsed seconds, level

struct TrackerCase {
    const char* name;
    double limit;
    std::vector<Sample> samples;
    std::vector<Decision> expected; // one per sample
};

class SilenceAutoStop : public testing::TestWithParam<TrackerCase> {};

TEST_P(SilenceAutoStop, DecidesPerSample)
{
    SilenceAutoStopTracker tracker;
    tracker.arm(GetParam().limit);
    std::vector<Decision> decisions;
    for (const auto& [elapsed, level] : GetParam().samples)
        decisions.push_back(tracker.ingest(elapsed, level));
    EXPECT_EQ(decisions, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilenceAutoStop,
    testing::Values(
        TrackerCase{"NobodySpeaks",
                    30,
                    {{0, 0}, {29.99, 0.09}, {30, 0}, {31, 0}},
                    {Decision::keepRecording, Decision::keepRecording,
                     Decision::stopWithoutTranscription, Decision::stopWithoutTranscription}},
        TrackerCase{"SpeechUntilTwelveSeconds",
                    30,
                    {{1, 0.5}, {12, 0.1}, {41.99, 0.05}, {42, 0}},
                    {Decision::keepRecording, Decision::keepRecording, Decision::keepRecording,
                     Decision::stopAndTranscribe}},
        TrackerCase{"LimitZeroNeverStops",
                    0,
                    {{0, 0}, {600, 0}, {3600, 1}},
                    {Decision::keepRecording, Decision::keepRecording, Decision::keepRecording}},
        TrackerCase{"NegativeElapsedAndLoudLevelsAreClamped",
                    2,
                    {{-5, 7}, {1.99, 0}, {2, 0}},
                    {Decision::keepRecording, Decision::keepRecording, Decision::stopAndTranscribe}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SilenceAutoStopTracker, RecordsActivityWhileOffAndArmingForgetsIt)
{
    SilenceAutoStopTracker tracker;
    tracker.ingest(3, 0.4);
    EXPECT_EQ(tracker.lastActivityElapsedSeconds, 3.0);
    EXPECT_TRUE(tracker.didDetectSpeech);
    tracker.arm(-4);
    EXPECT_EQ(tracker, SilenceAutoStopTracker{}) << "negative limits count as off";
}

TEST(UserDefaultsSilenceAutoStopSettingsStore, DefaultsClampsAndIgnoresNonIntegers)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsSilenceAutoStopSettingsStore store(defaults);
    EXPECT_EQ(store.loadSilenceAutoStopSettings(), (SilenceAutoStopSettings{30, 120}));
    store.saveSilenceAutoStopSettings({-3, 9000});
    EXPECT_EQ(defaults.integerValue(QStringLiteral("dictation.autoStop.silence.seconds")), 0);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("dictation.notes.autoStop.silence.seconds")), 3600);
    defaults.setString(QStringLiteral("dictation.autoStop.silence.seconds"), QStringLiteral("ten"));
    defaults.setInteger(QStringLiteral("dictation.notes.autoStop.silence.seconds"), 45);
    EXPECT_EQ(store.loadSilenceAutoStopSettings(), (SilenceAutoStopSettings{30, 45}));
}

} // namespace
} // namespace rezuror
