// The parts of the Sessions tab's live card: the level meter's lit bars and heights, the
// three summary tiles of both variants, and the live preview's follow-latest scrolling.
#include "ui/sessions/ActiveSessionCard.h"
#include "ui/sessions/LiveSessionTranscriptPreview.h"
#include "ui/sessions/SessionLevelMeter.h"

#include "support/EventLoopWait.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <limits>

namespace rezuror {
namespace {

// One meter reading and the number of bars it lights out of 16. The name becomes the suffix of the
// generated test's name, so it must be unique and hold only letters, digits and underscores.
struct MeterCase {
    const char* name;
    double level;
    int lit;
};

class SessionLevelMeterTest : public testing::TestWithParam<MeterCase> {};

// Checks the count twice, once through the static function and once through a meter built with the
// same level and number of bars, so the two ways of asking cannot drift apart.
TEST_P(SessionLevelMeterTest, LightsAtLeastOneBar)
{
    EXPECT_EQ(SessionLevelMeter::activeBarCount(GetParam().level, 16), GetParam().lit);
    const SessionLevelMeter meter(GetParam().level, 16);
    EXPECT_EQ(meter.activeBarCount(), GetParam().lit);
}

// A partly reached bar counts as lit: 0.5 of 16 bars is exactly 8, while 0.51 gives 8.16 and
// lights 9. Results stay within 1 and 16, so -0.4 lights one bar and 3 lights all of them. NaN
// compares false with everything, so it needs its own case; it reads as silence.
INSTANTIATE_TEST_SUITE_P(Cases, SessionLevelMeterTest,
                         testing::Values(MeterCase{"Silence", 0, 1}, MeterCase{"Negative", -0.4, 1},
                                         MeterCase{"Half", 0.5, 8}, MeterCase{"JustOverHalf", 0.51, 9},
                                         MeterCase{"Full", 1, 16}, MeterCase{"AboveFull", 3, 16},
                                         MeterCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SessionLevelMeterHeightsTest, RepeatAtSilenceAndRangeFrom22To39AtFullLevel)
{
    std::vector<double> silent;
    std::vector<double> full;
    for (int index = 0; index < 16; ++index) {
        silent.push_back(SessionLevelMeter::barHeight(index, 0));
        full.push_back(SessionLevelMeter::barHeight(index, 1));
    }
    // At level 0 the heights climb by 3 from 10 to 19 and start over at the fifth bar, which is
    // why five values are compared: the fifth shows the repeat.
    EXPECT_EQ(std::vector<double>(silent.begin(), silent.begin() + 5), (std::vector<double>{10, 13, 16, 19, 10}));
    // At full level the lowest height occurs at indexes 0 and 12 and the highest at index 11, so a
    // shifted pattern fails even if its range is still 22 to 39. The comparisons are exact, so the
    // heights must come out as whole numbers here.
    EXPECT_EQ(*std::min_element(full.begin(), full.end()), 22);
    EXPECT_EQ(full[0], 22);
    EXPECT_EQ(full[12], 22);
    EXPECT_EQ(*std::max_element(full.begin(), full.end()), 39);
    EXPECT_EQ(full[11], 39);
}

TEST(ActiveSessionSummaryTilesTest, MeetingAndTranslationVariants)
{
    using Tile = ActiveSessionCard::SummaryTile;
    // The first argument chooses the meeting variant and the third says that the microphone is
    // captured too. The last text, "Off", appears in none of the meeting's tiles.
    const auto meeting = ActiveSessionCard::activeSessionSummaryTiles(false, QStringLiteral("59:59"), true, 1,
                                                                      QStringLiteral("Off"));
    // Turns the tiles into tuples, so that a single comparison covers their number, their order
    // and all four texts of each.
    const auto tiles = [](const auto& all) {
        std::vector<std::tuple<QString, QString, QString, QString>> values;
        for (const Tile& tile : all)
            values.emplace_back(tile.label, tile.value, tile.detail, tile.systemImage);
        return values;
    };
    using T = std::tuple<QString, QString, QString, QString>;
    EXPECT_EQ(tiles(meeting), (std::vector<T>{{"Elapsed", "59:59", "Still recording", "timer"},
                                              {"Capture", "System + Mic", "1 live segments", "waveform.badge.mic"},
                                              {"Output", "Notes pending", "Summary after stop", "doc.text"}}));
    // Here the last argument does show, as the detail of the Output tile, and without the
    // microphone the Capture tile names system audio alone.
    const auto translation = ActiveSessionCard::activeSessionSummaryTiles(
        true, QStringLiteral("1:00:00"), false, 4, QStringLiteral("Korean → English"));
    EXPECT_EQ(tiles(translation),
              (std::vector<T>{{"Elapsed", "1:00:00", "Still recording", "timer"},
                              {"Capture", "System audio", "4 live segments", "waveform.badge.mic"},
                              {"Output", "Translation", "Korean → English", "character.bubble"}}));
}

// Each call makes a new id. The preview tests depend on this: a segment with a new id is a new
// row, while a changed text under a kept id is a correction.
TranscriptSegment live(const QString& text)
{
    TranscriptSegment s;
    s.id = QUuid::createUuid();
    s.text = text;
    return s;
}

// A second call shares no ids with the first, so manyLines(24) is a wholly new list and not the
// earlier 20 lines with four added.
std::vector<TranscriptSegment> manyLines(int count)
{
    std::vector<TranscriptSegment> segments;
    for (int index = 0; index < count; ++index)
        segments.push_back(live(QStringLiteral("Line %1 of the running meeting transcript").arg(index)));
    return segments;
}

// The desktop's motion preference is read once per process: this one asks for reduced
// motion before anything reads it, so that each scroll lands at once.
const bool reducedMotionAsked = qputenv("REZUROR_REDUCE_MOTION", "1");

class LiveSessionTranscriptPreviewTest : public testing::Test {
protected:
    // Stops the test here if the variable could not be set, since the checks that read the
    // position straight after a change would otherwise race with a moving scroll bar.
    void SetUp() override { ASSERT_TRUE(reducedMotionAsked); }
    static int position(const LiveSessionTranscriptPreview& preview) { return preview.verticalScrollBar()->value(); }
};

TEST_F(LiveSessionTranscriptPreviewTest,
       RowsStayTheSameWidgetsAndOnlyTheOnesThatLeaveGoAfterTheEvent)
{
    auto segments = manyLines(3);
    LiveSessionTranscriptPreview preview(segments, true, 0);
    preview.resize(400, 160);
    preview.show();
    // Collects the labels that are not hidden. QPointer turns null when its label is destroyed, so
    // the test can hold on to a row and later ask whether it still exists.
    const auto rows = [&] {
        QList<QPointer<QLabel>> shown;
        for (QLabel* label : preview.widget()->findChildren<QLabel*>())
            if (!label->isHidden())
                shown << label;
        return shown;
    };
    const auto before = rows();
    ASSERT_EQ(before.size(), 3);

    // A corrected text and a new segment: the three rows are refilled, one is added.
    segments[1].text = QStringLiteral("Corrected");
    segments.push_back(live(QStringLiteral("Arrived")));
    preview.setSegments(segments);
    const auto grown = rows();
    ASSERT_EQ(grown.size(), 4);
    // Compares pointers, not texts: the first three labels must be the very same widgets, refilled
    // in place.
    EXPECT_EQ(grown.mid(0, 3), before);
    EXPECT_EQ(grown[1]->text(), QStringLiteral("Corrected"));
    // The accessible name has to follow the text, or a screen reader would go on reading the old
    // line.
    EXPECT_EQ(grown[1]->accessibleName(), QStringLiteral("Corrected"));

    // Fewer segments: the rows that leave are hidden at once and deleted after the event.
    preview.setSegments({segments[0]});
    const auto shrunk = rows();
    ASSERT_EQ(shrunk.size(), 1);
    EXPECT_EQ(shrunk.front(), before.front());
    EXPECT_FALSE(grown[3].isNull()) << "not deleted inside the change";
    // Carries out the pending deleteLater calls without running an event loop. Before this call
    // the row that left is only hidden; after it the pointer is null, while the row that stayed is
    // untouched.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(grown[3].isNull());
    EXPECT_FALSE(before.front().isNull());
}

TEST_F(LiveSessionTranscriptPreviewTest, FollowingScrollsToNewRowsAndAppearsAtTheLastRow)
{
    LiveSessionTranscriptPreview preview(manyLines(20), false, 0);
    preview.resize(400, 160);
    preview.show();
    // The first scroll is not expected to be done when show() returns, so the position is polled.
    // Reaching the last row on appearing does not need following, which is off here.
    ASSERT_TRUE(test::waitUntil([&] { return position(preview) > 0; })) << "it appears scrolled to its last row";
    // Kept as the bottom position for 20 rows; the 24 rows set below must end further down.
    const int end = position(preview);
    preview.verticalScrollBar()->setValue(0);
    auto more = manyLines(24);
    preview.setSegments(more);
    EXPECT_EQ(position(preview), 0) << "not following: new rows do not move the list";
    preview.setFollowsLatest(true);
    EXPECT_GT(position(preview), end) << "turning following on scrolls at once";
    preview.verticalScrollBar()->setValue(0);
    // Changes only the last row's text. Following is on by now, yet the list must stay at the top,
    // because the ids are the same as before.
    more.back().text = QStringLiteral("The same row, corrected");
    preview.setSegments(more);
    EXPECT_EQ(position(preview), 0) << "a new text under the same ids does not scroll";
    more.push_back(live(QStringLiteral("A new row")));
    preview.setSegments(more);
    EXPECT_GT(position(preview), 0);
    EXPECT_TRUE(preview.followsLatest()) << "scrolling by hand never turns following off";
}

TEST_F(LiveSessionTranscriptPreviewTest, EachJumpScrollsOnceWithoutFollowing)
{
    LiveSessionTranscriptPreview preview(manyLines(20), false, 0);
    preview.resize(400, 160);
    preview.show();
    ASSERT_TRUE(test::waitUntil([&] { return position(preview) > 0; }));
    preview.verticalScrollBar()->setValue(0);
    // Moving to a new token scrolls once, although following is off.
    preview.setJumpToken(1);
    EXPECT_GT(position(preview), 0);
    preview.verticalScrollBar()->setValue(0);
    // The same token again is no new request, so the list stays where the user left it.
    preview.setJumpToken(1);
    EXPECT_EQ(position(preview), 0) << "only a change of the token scrolls";
    EXPECT_FALSE(preview.followsLatest());
}

} // namespace
} // namespace rezuror
