#include "ui/CompositionRoot.h"

#include "meetings/HeuristicMeetingSpeakerDiarizer.h"
#include "meetings/SessionSpeakerLabeling.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/TemporaryHome.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

struct ThresholdCase {
    const char* name;
    QVariant stored; // invalid: nothing stored
    double expected;
};

class MeetingSpeakerThreshold : public testing::TestWithParam<ThresholdCase> {};

TEST_P(MeetingSpeakerThreshold, ComposedLabellerTakesTheStoredMinimumConfidence)
{
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    if (GetParam().stored.isValid())
        defaults.set(QStringLiteral("dictation.meeting.speaker.confidence.min"), GetParam().stored);
    platform::InMemoryGlobalHotKeys hotKeys;
    DictationServices services({defaults, hotKeys, home.path(), {}});
    ASSERT_NE(services.meetingSpeakerDiarizer, nullptr);
    const auto& configuration = services.meetingSpeakerDiarizer->configuration();
    EXPECT_DOUBLE_EQ(configuration.minimumConfidenceThreshold, GetParam().expected);
    EXPECT_DOUBLE_EQ(configuration.minimumSimilarityForAssignment, 0.62);
    EXPECT_EQ(configuration.minimumTokenCountForNewCluster, 3);
    EXPECT_EQ(configuration.maximumClusterCount, 8);
    EXPECT_EQ(configuration.minimumTurnsForFlappingSmoothing, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingSpeakerThreshold,
    testing::Values(ThresholdCase{"NothingStored", QVariant(), 0.55},
                    ThresholdCase{"Number", QVariant(0.8), 0.8},
                    ThresholdCase{"AboveOne", QVariant(1.7), 1.0},
                    ThresholdCase{"Negative", QVariant(-3), 0.0},
                    ThresholdCase{"TrimmedText", QVariant(QStringLiteral(" 0.7 ")), 0.7},
                    ThresholdCase{"UnreadableText", QVariant(QStringLiteral("0.7x")), 0.55},
                    ThresholdCase{"Boolean", QVariant(true), 0.55}),
    [](const auto& info) { return info.param.name; });

TEST(MeetingSpeakerThreshold, StoredThresholdDecidesTheComposedLabellersVerdict)
{
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    defaults.setDouble(QStringLiteral("dictation.meeting.speaker.confidence.min"), 0.8);
    platform::InMemoryGlobalHotKeys hotKeys;
    DictationServices services({defaults, hotKeys, home.path(), {}});

    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.timestamp = QDateTime::currentDateTimeUtc();
    segment.source = TranscriptAudioSource::system;
    segment.text = QStringLiteral("Budget review finished yesterday");
    // A new cluster's first verdict (0.60) is below 0.8.
    const auto labelled =
        SessionSpeakerLabeling::applySpeakerLabeling({segment}, *services.meetingSpeakerDiarizer);
    ASSERT_EQ(labelled.size(), 1u);
    EXPECT_EQ(labelled[0].speakerID, "unknown_system");
    EXPECT_NEAR(*labelled[0].speakerConfidence, 0.60, 1e-9);
}

} // namespace
} // namespace rezuror
