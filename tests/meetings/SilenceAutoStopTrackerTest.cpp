/*
 * Exercises the two trackers that watch for silence during a recording, one deciding when to stop
 * and one when to prompt, and the stores that keep their limits. A tracker is armed with a limit
 * in seconds and then fed elapsed time and sound level; it answers for each sample from the last
 * activity it remembers. Both trackers share one table format and one driver, so their cases read
 * alike. The store tests look at the underlying defaults as well as the loaded settings, to tell
 * clamping on save from clamping on load.
 */
#include "meetings/SilenceAutoStopTracker.h"
#include "meetings/SilencePromptTracker.h"
#include "meetings/UserDefaultsSessionSilencePromptSettingsStore.h"
#include "meetings/UserDefaultsSilenceAutoStopSettingsStore.h"
#include "platform/defaults/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace rezuror {
namespace {

using Decision = SilenceAutoStopDecision;
using Sample = std::pair<double, double>; // elapsed seconds, level

// Generic over the decision type so that both trackers can use it. Samples and expected decisions
// pair up by position, so the two lists must have equal length.
template <typename DecisionType>
struct SilenceCase {
    const char* name;
    // Seconds of silence before the tracker acts; 0 turns it off.
    double limit;
    std::vector<Sample> samples;
    std::vector<DecisionType> expected; // one per sample
};
using TrackerCase = SilenceCase<Decision>;
using PromptCase = SilenceCase<SilencePromptDecision>;

// Arms a tracker with the case's limit and feeds it the samples in order.
template <typename Tracker, typename DecisionType>
std::vector<DecisionType> decisionsFor(const SilenceCase<DecisionType>& silence)
{
    // A new tracker for each case, so no activity carries over from one row to the next.
    Tracker tracker;
    tracker.arm(silence.limit);
    std::vector<DecisionType> decisions;
    for (const auto& [elapsed, level] : silence.samples)
        decisions.push_back(tracker.ingest(elapsed, level));
    return decisions;
}

class SilenceAutoStop : public testing::TestWithParam<TrackerCase> {};

TEST_P(SilenceAutoStop, DecidesPerSample)
{
    // The tracker type has to be named, while the decision type is deduced from the case.
    EXPECT_EQ((decisionsFor<SilenceAutoStopTracker>(GetParam())), GetParam().expected);
}

// A level of 0.1 counts as speech and 0.09 does not. Speech at 12 s with limit 30 therefore keeps
// 41.99 s going and stops at 42 s, the limit itself included. With no speech the silence runs from
// 0, and the stop skips transcription. In the last row -5 is raised to 0; left as it was, 1.99 s
// would already be 6.99 s of silence and stop too early.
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

// Feeding an unarmed tracker still updates its activity, unlike the prompt tracker further down.
// Arming starts afresh, so speech heard before it does not count towards the new limit.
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
    // Saving clamps before it writes: the raw stored values are 0 and 3600, not -3 and 9000.
    store.saveSilenceAutoStopSettings({-3, 9000});
    EXPECT_EQ(defaults.integerValue(QStringLiteral("dictation.autoStop.silence.seconds")), 0);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("dictation.notes.autoStop.silence.seconds")), 3600);
    // This replaces the stored 0 with text, so the 30 loaded below is the default and not the
    // earlier value. The other key is read independently and gives 45.
    defaults.setString(QStringLiteral("dictation.autoStop.silence.seconds"), QStringLiteral("ten"));
    defaults.setInteger(QStringLiteral("dictation.notes.autoStop.silence.seconds"), 45);
    EXPECT_EQ(store.loadSilenceAutoStopSettings(), (SilenceAutoStopSettings{30, 45}));
}

class SilencePrompt : public testing::TestWithParam<PromptCase> {};

TEST_P(SilencePrompt, DecidesPerSample)
{
    EXPECT_EQ((decisionsFor<SilencePromptTracker>(GetParam())), GetParam().expected);
}

// One prompt per silent stretch: it comes at 600 s and stays away at 900 s and 1500 s. The 0.1 at
// 1501 s begins a new stretch, so 2100.9 s is 599.9 s of silence and gives nothing, and 2101 s
// prompts again. In the second row -3 becomes 0; otherwise 9.99 s would count as 12.99 s and
// prompt early.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilencePrompt,
    testing::Values(
        PromptCase{"OncePerSilentStretchThenAgainAfterActivity",
                   600,
                   {{0, 0}, {599.9, 0.09}, {600, 0}, {900, 0}, {1500, 0}, {1501, 0.1}, {2100.9, 0},
                    {2101, 0}, {2200, 0}},
                   {SilencePromptDecision::none, SilencePromptDecision::none, SilencePromptDecision::prompt, SilencePromptDecision::none, SilencePromptDecision::none,
                    SilencePromptDecision::none, SilencePromptDecision::none, SilencePromptDecision::prompt, SilencePromptDecision::none}},
        PromptCase{"LoudLevelsAreClampedAndNegativeTimeRaised",
                   10,
                   {{-3, 4}, {9.99, 0}, {10, 0}},
                   {SilencePromptDecision::none, SilencePromptDecision::none, SilencePromptDecision::prompt}},
        PromptCase{"LimitZeroNeverPrompts",
                   0,
                   {{0, 0}, {86400, 0}},
                   {SilencePromptDecision::none, SilencePromptDecision::none}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SilencePromptTracker, DisabledRecordsNothingAndArmingForgetsTheStretch)
{
    SilencePromptTracker tracker;
    tracker.ingest(5, 1);
    EXPECT_EQ(tracker, SilencePromptTracker{}) << "a tracker with limit 0 keeps no activity";

    // Activity at 1 s and limit 2 make 3 s the first moment to prompt.
    tracker.arm(2);
    tracker.ingest(1, 0.5);
    EXPECT_EQ(tracker.ingest(3, 0), SilencePromptDecision::prompt);
    EXPECT_TRUE(tracker.hasPromptedSinceLastActivity);
    // Arming has to clear the prompted flag along with the activity, or the next recording would
    // begin with its prompt already used up.
    tracker.arm(-1);
    EXPECT_EQ(tracker, SilencePromptTracker{}) << "negative limits count as off";
}

TEST(UserDefaultsSessionSilencePromptSettingsStore, DefaultsClampsAndIgnoresNonIntegers)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsSessionSilencePromptSettingsStore store(defaults);
    const QString key = QStringLiteral("dictation.session.silence.prompt.seconds");
    EXPECT_EQ(store.loadSessionSilencePromptSettings().sessionSilencePromptSeconds, 600);
    // Written straight to the defaults, past the store's own save, so loading has to do the
    // clamping: 100000 comes back as 86400.
    defaults.setInteger(key, 100000);
    EXPECT_EQ(store.loadSessionSilencePromptSettings().sessionSilencePromptSeconds, 86400);
    // Text is not converted even when it spells a number; "300" gives the default of 600.
    defaults.setString(key, QStringLiteral("300"));
    EXPECT_EQ(store.loadSessionSilencePromptSettings().sessionSilencePromptSeconds, 600);
    // Saving clamps as well, so -20 is stored as 0, while 1200 lies in range and comes back
    // unchanged.
    store.saveSessionSilencePromptSettings({-20});
    EXPECT_EQ(defaults.integerValue(key), 0);
    store.saveSessionSilencePromptSettings({1200});
    EXPECT_EQ(store.loadSessionSilencePromptSettings().sessionSilencePromptSeconds, 1200);
}

} // namespace
} // namespace rezuror
