/*
 * Checks how a recording's detail turns raw speaker identifiers into labels and puts segments and
 * speakers in order for display. A stored name is looked up first, and the default label rule
 * applies when none is usable. Grouping builds on the same labels but keeps its own, stricter idea
 * of which identifiers belong together. The details are built in memory, without a store.
 */
#include "SessionTestData.h"

#include "sessions/SessionRecordingDetail.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::segment;
using test::speaker;

// The recording gets a random ID because nothing checked here depends on it.
SessionRecordingDetail detailWith(std::vector<TranscriptSegment> segments,
                                  std::vector<SessionSpeaker> speakers = {})
{
    return SessionRecordingDetail(test::record(QUuid::createUuid()), std::move(segments),
                                  std::move(speakers));
}

struct LabelCase {
    const char* identifier;
    const char* label;
};

class DefaultSpeakerLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(DefaultSpeakerLabelTest, FollowsTheSpeakerLabelRule)
{
    EXPECT_EQ(SessionRecordingDetail::defaultSpeakerLabel(QString::fromUtf8(GetParam().identifier)),
              QString::fromUtf8(GetParam().label));
}

// Only "unknown" and "unknown_system" stand for the unknown speaker, in any letter case;
// "unknown_mic" stays as it is. After "speaker_" the rest must be a whole number above zero: "007"
// gives 7 and "+3" gives 3, while 0, -1, "1a" and a number too large to hold leave the identifier
// unchanged. A blank identifier counts as unknown.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, DefaultSpeakerLabelTest,
    ::testing::Values(LabelCase{"unknown", "Unknown speaker"},
                      LabelCase{"UNKNOWN_System", "Unknown speaker"},
                      LabelCase{"unknown_mic", "unknown_mic"}, LabelCase{"YOU", "You"},
                      LabelCase{"speaker_2", "Speaker 2"}, LabelCase{"Speaker_10", "Speaker 10"},
                      LabelCase{"speaker_007", "Speaker 7"}, LabelCase{"speaker_+3", "Speaker 3"},
                      LabelCase{"speaker_0", "speaker_0"}, LabelCase{"speaker_-1", "speaker_-1"},
                      LabelCase{"speaker_", "speaker_"}, LabelCase{"speaker_1a", "speaker_1a"},
                      LabelCase{"speaker_99999999999999999999", "speaker_99999999999999999999"},
                      LabelCase{"   ", "Unknown speaker"}, LabelCase{"alice", "alice"}));

TEST(SessionRecordingDetailTest, LabelsUseStoredNamesIgnoringCaseOnlyFromTheFirstMatch)
{
    // Two entries match "speaker_4" when case is ignored. The earlier one has a blank name, and it
    // still decides: the label falls back to "Speaker 4" and the search does not go on to "Bo".
    const auto detail =
        detailWith({}, {speaker(QStringLiteral("SPEAKER_2"), QStringLiteral(" Ana ")),
                        speaker(QStringLiteral("speaker_4"), QStringLiteral("  "), 1),
                        speaker(QStringLiteral("Speaker_4"), QStringLiteral("Bo"), 2)});
    // Blanks around the identifier asked for and around the stored name are both dropped.
    EXPECT_EQ(detail.speakerLabel(QStringLiteral(" speaker_2 ")), QStringLiteral("Ana"));
    EXPECT_EQ(detail.speakerLabel(QStringLiteral("speaker_4")), QStringLiteral("Speaker 4"));
    EXPECT_EQ(detail.speakerLabel(std::nullopt), QStringLiteral("Unknown speaker"));
    EXPECT_EQ(detail.speakerLabel(QStringLiteral("  ")), QStringLiteral("Unknown speaker"));
    // The static rule knows nothing of stored names, so the same identifier that gave "Ana" above
    // gives its default here.
    EXPECT_EQ(SessionRecordingDetail::defaultSpeakerLabel(QStringLiteral("speaker_2")),
              QStringLiteral("Speaker 2"));
}

TEST(SessionRecordingDetailTest, GroupsOnePerKeyInOrderOfFirstAppearance)
{
    const auto detail =
        detailWith({segment(0, 0, QStringLiteral("A"), QStringLiteral("1")),
                    segment(1, 1, QStringLiteral("B"), QStringLiteral("2")),
                    segment(2, 2, QStringLiteral("A"), QStringLiteral("3")),
                    segment(3, 3, std::nullopt, QStringLiteral("4")),
                    segment(4, 4, QStringLiteral("unknown"), QStringLiteral("5")),
                    segment(5, 5, QStringLiteral("unknown_system"), QStringLiteral("6")),
                    segment(6, 6, QStringLiteral("speaker_2"), QStringLiteral("7")),
                    segment(7, 7, QStringLiteral("SPEAKER_2"), QStringLiteral("8"))},
                   {speaker(QStringLiteral("speaker_2"), QStringLiteral("Ana"), 6)});
    const auto groups = detail.transcriptGroupsBySpeaker();
    // Eight segments fall into five groups: A, B, unknown, speaker_2 and SPEAKER_2. A returns
    // after B but keeps its first place.
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups[0].id, QStringLiteral("A"));
    EXPECT_EQ(groups[0].segments.size(), 2u);
    EXPECT_EQ(groups[1].id, QStringLiteral("B"));
    EXPECT_EQ(groups[2].id, QStringLiteral("unknown"));
    EXPECT_EQ(groups[2].label, QStringLiteral("Unknown speaker"));
    // No speaker, "unknown" and "unknown_system" share one group, which holds segments 3, 4 and 5.
    EXPECT_EQ(groups[2].segments.size(), 3u);
    EXPECT_EQ(groups[3].label, QStringLiteral("Ana"));
    // Group keys keep letter case while name lookup ignores it, so the two spellings of speaker_2
    // form separate groups with the same label. Code that needs to tell groups apart must use the
    // id.
    EXPECT_EQ(groups[4].id, QStringLiteral("SPEAKER_2"));
    EXPECT_EQ(groups[4].label, QStringLiteral("Ana"));

    // A stored name takes "unknown_system" out of the shared unknown group, so it no longer merges
    // with the segment that has no speaker.
    const auto named =
        detailWith({segment(0, 0, QStringLiteral("unknown_system"), QStringLiteral("x")),
                    segment(1, 1, std::nullopt, QStringLiteral("y"))},
                   {speaker(QStringLiteral("unknown_system"), QStringLiteral("Room"))});
    const auto namedGroups = named.transcriptGroupsBySpeaker();
    ASSERT_EQ(namedGroups.size(), 2u);
    EXPECT_EQ(namedGroups[0].label, QStringLiteral("Room"));
    EXPECT_EQ(namedGroups[1].id, QStringLiteral("unknown"));
}

TEST(SessionRecordingDetailTest, SortsSegmentsAndSpeakersIntoDisplayOrder)
{
    auto late = segment(1, 9, QStringLiteral("b"), QStringLiteral("late"));
    auto early = segment(1, 2, QStringLiteral("b"), QStringLiteral("early"));
    // Its time of 50 is the latest of the three, yet it must come first: the first number orders
    // the segments, and the time only settles ties such as 2 before 9.
    auto first = segment(0, 50, QStringLiteral("a"), QStringLiteral("first"));
    const auto detail =
        detailWith({late, early, first}, {speaker(QStringLiteral("z"), std::nullopt, 1),
                                          speaker(QStringLiteral("b"), std::nullopt, 1),
                                          speaker(QStringLiteral("a"), std::nullopt, 0)});
    ASSERT_EQ(detail.segments.size(), 3u);
    EXPECT_EQ(detail.segments[0].text, QStringLiteral("first"));
    EXPECT_EQ(detail.segments[1].text, QStringLiteral("early"));
    EXPECT_EQ(detail.segments[2].text, QStringLiteral("late"));
    // Speakers sort by their order number, so "a" with 0 leads; "b" and "z" both have 1 and are
    // settled by their IDs.
    EXPECT_EQ(detail.speakers[0].speakerID, QStringLiteral("a"));
    EXPECT_EQ(detail.speakers[1].speakerID, QStringLiteral("b"));
    EXPECT_EQ(detail.speakers[2].speakerID, QStringLiteral("z"));
}

} // namespace
} // namespace rezuror
