// The meeting transcript's source filter: which segments each choice shows, and the texts and
// newest row the transcript pane takes from its summary.
#include "SessionRecordsTestSupport.h"

#include "meetings/MeetingTranscriptSourceFilter.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using Filter = MeetingTranscriptSourceFilter;
using test::microphoneSegment;
using test::systemSegment;

// A text and the filter it must give, or no filter if the text has to be refused.
struct RawValueCase {
    const char* name;
    QString raw;
    std::optional<Filter> filter;
};

class SourceFilterRawValue : public testing::TestWithParam<RawValueCase> {};

// Accepted texts are also turned back, so parsing and writing must agree on one spelling per
// filter.
TEST_P(SourceFilterRawValue, BuildsOnlyFromTheExactText)
{
    EXPECT_EQ(meetingTranscriptSourceFilterFromRawValue(GetParam().raw), GetParam().filter);
    // A refused text has no filter to convert back, and reading the empty optional would be
    // undefined.
    if (GetParam().filter) {
        EXPECT_EQ(toRawValue(*GetParam().filter), GetParam().raw);
    }
}

// The match is case-sensitive and knows no longer names: "all" and "Microphone" are refused
// although "All" and "Mic" are accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, SourceFilterRawValue,
    testing::Values(RawValueCase{"All", QStringLiteral("All"), Filter::all},
                    RawValueCase{"Mic", QStringLiteral("Mic"), Filter::microphone},
                    RawValueCase{"System", QStringLiteral("System"), Filter::system},
                    RawValueCase{"LowerCaseAll", QStringLiteral("all"), std::nullopt},
                    RawValueCase{"Microphone", QStringLiteral("Microphone"), std::nullopt},
                    RawValueCase{"Empty", QString(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SourceFilter, AllCasesComeInTheirOrder)
{
    // Comparing with an array of three fixes the length as well as the order. The parentheses keep
    // the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(allMeetingTranscriptSourceFilters,
              (std::array{Filter::all, Filter::microphone, Filter::system}));
}

// The title and message depend on two things: the chosen filter and whether the session has a
// segment before filtering.
struct EmptyStateCase {
    const char* name;
    Filter filter;
    bool sessionHasSegments;
    QString title;
    QString message;
};

class SourceFilterEmptyState : public testing::TestWithParam<EmptyStateCase> {};

// Only the other side's segments, or none at all: what each filter says when it shows nothing
// (or would, for the filters that show the segments).
TEST_P(SourceFilterEmptyState, FollowsWhetherTheSessionHasAnySegment)
{
    const auto& c = GetParam();
    // The one segment added comes from the system side. Under the microphone filter the session is
    // then not empty but the shown list is, which must give "No mic segments shown" and not "No
    // audio captured yet".
    std::vector<TranscriptSegment> segments;
    if (c.sessionHasSegments)
        segments.push_back(systemSegment(8, QStringLiteral("Welcome, everyone.")));
    const auto summary = displaySummary(c.filter, segments);
    EXPECT_EQ(summary.emptyStateTitle, c.title);
    EXPECT_EQ(summary.emptyStateMessage, c.message);
}

// Without segments the three filters share one text; with a segment each has its own. The texts
// are filled in even when the filter does show the segment, as under All and System.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceFilterEmptyState,
    testing::Values(
        EmptyStateCase{"NothingCapturedUnderAll", Filter::all, false, QStringLiteral("No audio captured yet"),
                       QStringLiteral("Start speaking or wait for meeting audio to appear.")},
        EmptyStateCase{"NothingCapturedUnderMic", Filter::microphone, false, QStringLiteral("No audio captured yet"),
                       QStringLiteral("Start speaking or wait for meeting audio to appear.")},
        EmptyStateCase{"NothingCapturedUnderSystem", Filter::system, false, QStringLiteral("No audio captured yet"),
                       QStringLiteral("Start speaking or wait for meeting audio to appear.")},
        EmptyStateCase{"SegmentsUnderAll", Filter::all, true, QStringLiteral("No transcript segments shown"),
                       QStringLiteral("Transcript segments will appear here as audio is captured.")},
        EmptyStateCase{"SystemOnlyUnderMic", Filter::microphone, true, QStringLiteral("No mic segments shown"),
                       QStringLiteral("Switch filters or wait for microphone audio to appear.")},
        EmptyStateCase{"SegmentsUnderSystem", Filter::system, true, QStringLiteral("No system segments shown"),
                       QStringLiteral("Switch filters or wait for system audio to appear.")}),
    [](const auto& info) { return std::string(info.param.name); });

// The newest row has no value here, so a caller has to check for one before using it.
TEST(SourceFilter, AnEmptySessionShowsNothingAndHasNoNewestRow)
{
    for (Filter filter : allMeetingTranscriptSourceFilters) {
        const auto summary = displaySummary(filter, {});
        EXPECT_TRUE(summary.displayedSegments.empty());
        EXPECT_EQ(summary.displayedCount, 0);
        EXPECT_FALSE(summary.latestDisplayedSegmentID);
    }
}

// A session with segments can still have no newest row, because that row is looked up among the
// shown segments.
TEST(SourceFilter, OnlySystemSegmentsUnderMicShowNone)
{
    const auto summary = displaySummary(Filter::microphone, {systemSegment(0, QStringLiteral("Hello.")),
                                                             systemSegment(8, QStringLiteral("Next slide."))});
    EXPECT_EQ(summary.displayedCount, 0);
    EXPECT_EQ(summary.emptyStateTitle, QStringLiteral("No mic segments shown"));
    EXPECT_FALSE(summary.latestDisplayedSegmentID);
}

TEST(SourceFilter, SystemKeepsTheInputOrderAndItsNewestIsTheLastSystemSegment)
{
    // The first arguments run 16, 4, 0, 24, so the input is not in ascending order. Sorting the
    // system segments by them would put the second before the first and make the first the newest,
    // which the checks below would catch.
    const auto first = systemSegment(16, QStringLiteral("Later words, given first."));
    const auto mine = microphoneSegment(4, QStringLiteral("My words."));
    const auto second = systemSegment(0, QStringLiteral("Earlier words, given second."));
    const auto lastMine = microphoneSegment(24, QStringLiteral("My last words."));
    const std::vector<TranscriptSegment> segments{first, mine, second, lastMine};

    const auto summary = displaySummary(Filter::system, segments);
    EXPECT_EQ(summary.displayedSegments, (std::vector{first, second}));
    EXPECT_EQ(summary.displayedCount, 2);
    // Newest means last in the shown list, not the highest number: the segment at 0 wins over the
    // one at 16.
    EXPECT_EQ(summary.latestDisplayedSegmentID, second.id)
        << "a microphone segment after it does not count";
    // The plain filter keeps the input order too, checked on the same mixed list from the other
    // side.
    EXPECT_EQ(filteredSegments(Filter::microphone, segments), (std::vector{mine, lastMine}));
}

TEST(SourceFilter, AllShowsTheInputAsItIs)
{
    const std::vector<TranscriptSegment> segments{microphoneSegment(0, QStringLiteral("One.")),
                                                  systemSegment(8, QStringLiteral("Two.")),
                                                  microphoneSegment(16, QStringLiteral("Three."))};
    const auto summary = displaySummary(Filter::all, segments);
    EXPECT_EQ(summary.displayedSegments, segments);
    EXPECT_EQ(summary.displayedCount, 3);
    EXPECT_EQ(summary.latestDisplayedSegmentID, segments.back().id);
    // The summary compares by value, so equality covers its fields and not the identity of the
    // object.
    EXPECT_EQ(summary, displaySummary(Filter::all, segments)) << "the same input gives the same summary";
    // Both summaries end in the same microphone segment and so share the newest row; dropping
    // "Two." is what makes them differ.
    EXPECT_NE(summary, displaySummary(Filter::microphone, segments));
}

} // namespace
} // namespace rezuror
