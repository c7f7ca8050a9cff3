// The recording window's settings and anchors: where the panel goes, what survives a
// restart, and what a damaged setting falls back to.
#include "dictation/RecordingWindowSettingsStores.h"
#include "dictation/WindowAnchor.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "ui/recording/RecordingWindowGeometry.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace rezuror {
namespace {

// The y axis grows upwards here, so 25 is the bottom edge of the usable area and 25 + 875 = 900
// its top. The expected origins below are worked out from this frame and the panel size, so
// changing either means working them out again.
const QRectF sampleVisibleFrame(0, 25, 1440, 875);
const QSizeF classicPanel(700, 286);

// An origin is the panel's lower left corner. At the top, y is 900 - 286 - 28 = 586; at the bottom
// it is 25 + 28 = 53. The centre column gives (1440 - 700) / 2 = 370, and the right one 1440 - 700
// - 28 = 712. The quarter columns centre the panel on a quarter or three quarters of the width:
// 360 - 350 = 10 and 1080 - 350 = 730. They are not held to the inset of 28, so with this panel
// they lie nearer the screen's sides than the outer columns.
TEST(WindowAnchorTest, OriginsFollowTheColumnAndRowRules)
{
    struct Case {
        const char* name;
        WindowAnchor anchor;
        QPointF origin;
    };
    const Case cases[] = {
        {"top centre", {AnchorColumn::center, AnchorRow::top}, {370, 586}},
        {"top left keeps the inset", {AnchorColumn::left, AnchorRow::top}, {28, 586}},
        {"top left quarter ignores it", {AnchorColumn::leftCenter, AnchorRow::top}, {10, 586}},
        {"bottom right quarter", {AnchorColumn::rightCenter, AnchorRow::bottom}, {730, 53}},
        {"bottom right keeps the inset", {AnchorColumn::right, AnchorRow::bottom}, {712, 53}},
    };
    for (const Case& c : cases) {
        const QPointF origin = c.anchor.screenPoint(classicPanel, sampleVisibleFrame, 28);
        EXPECT_DOUBLE_EQ(origin.x(), c.origin.x()) << c.name;
        EXPECT_DOUBLE_EQ(origin.y(), c.origin.y()) << c.name;
    }
}

// The order matters beyond listing: a tie in the nearest-anchor search goes to the earlier entry.
// Five columns in two rows put the bottom row at indices 5 to 9.
TEST(WindowAnchorTest, AllAnchorsRunTopRowFirstAndLeftToRight)
{
    const auto& anchors = WindowAnchor::allAnchors();
    ASSERT_EQ(anchors.size(), 10u);
    EXPECT_EQ(anchors[0], (WindowAnchor{AnchorColumn::left, AnchorRow::top}));
    EXPECT_EQ(anchors[4], (WindowAnchor{AnchorColumn::right, AnchorRow::top}));
    EXPECT_EQ(anchors[5], (WindowAnchor{AnchorColumn::left, AnchorRow::bottom}));
    EXPECT_EQ(anchors[9], (WindowAnchor{AnchorColumn::right, AnchorRow::bottom}));
}

TEST(WindowAnchorTest, NearestAnchorBreaksTiesTowardsTheEarlierOne)
{
    // Takes the reference points from screenPoint itself, so the midway cases stay exact ties if
    // the inset or the panel size changes.
    auto origin = [](AnchorColumn column, AnchorRow row) {
        return WindowAnchor{column, row}.screenPoint(classicPanel, sampleVisibleFrame, 28);
    };
    const QPointF topLeft = origin(AnchorColumn::left, AnchorRow::top);
    const QPointF topLeftCentre = origin(AnchorColumn::leftCenter, AnchorRow::top);
    const QPointF bottomLeft = origin(AnchorColumn::left, AnchorRow::bottom);
    struct Case {
        const char* name;
        QPointF dropped;
        WindowAnchor expected;
    };
    // Distances run between panel origins. Midway between x 28 and x 10 is 19, 9 from each, and
    // the left column wins as the earlier one. Midway between y 586 and y 53 is 319.5, a tie that
    // goes to the top; one lower, 318.5 is 265.5 from the bottom and 267.5 from the top. From x
    // 700 the right column at 712 is 12 away and the three-quarter one at 730 is 30 away, however
    // high the drop.
    const Case cases[] = {
        {"midway between top-left and top-left quarter",
         (topLeft + topLeftCentre) / 2,
         {AnchorColumn::left, AnchorRow::top}},
        {"midway between top and bottom of a column",
         (topLeft + bottomLeft) / 2,
         {AnchorColumn::left, AnchorRow::top}},
        {"just below the midway goes down",
         (topLeft + bottomLeft) / 2 - QPointF(0, 1),
         {AnchorColumn::left, AnchorRow::bottom}},
        // A 700-wide panel sits further right at the three-quarter column than at the right
        // edge, so that column is the closest from far out on the right.
        {"far outside to the lower right",
         {5000, -5000},
         {AnchorColumn::rightCenter, AnchorRow::bottom}},
        {"far outside to the lower left",
         {-5000, -5000},
         {AnchorColumn::leftCenter, AnchorRow::bottom}},
        {"far above the top right", {700, 9000}, {AnchorColumn::right, AnchorRow::top}},
        {"on the top centre itself",
         origin(AnchorColumn::center, AnchorRow::top),
         {AnchorColumn::center, AnchorRow::top}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowAnchor::nearest(c.dropped, classicPanel, sampleVisibleFrame, 28),
                  c.expected)
            << c.name;
}

class RecordingWindowStoresTest : public testing::Test {
protected:
    // Declared before the defaults because their file path comes from it, and so that the folder
    // is removed only after the defaults are destroyed.
    QTemporaryDir folder;
    platform::JsonFileUserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
};

TEST_F(RecordingWindowStoresTest, AnchorRoundTripsAndDamagedDataGivesTopCentre)
{
    UserDefaultsRecordingWindowAnchorStore store(defaults);
    const WindowAnchor topCentre{AnchorColumn::center, AnchorRow::top};
    EXPECT_EQ(store.loadWindowAnchor(), topCentre) << "nothing stored";

    store.saveWindowAnchor({AnchorColumn::right, AnchorRow::bottom});
    EXPECT_EQ(store.loadWindowAnchor(), (WindowAnchor{AnchorColumn::right, AnchorRow::bottom}))
        << "read back before the document is written";
    // The document is written behind; the program's quit waits for it, as this flush does.
    ASSERT_TRUE(defaults.flush());
    // A fresh store over the same document, as the next launch reads it.
    platform::JsonFileUserDefaults reopened(folder.filePath(QStringLiteral("defaults.json")));
    EXPECT_EQ(UserDefaultsRecordingWindowAnchorStore(reopened).loadWindowAnchor(),
              (WindowAnchor{AnchorColumn::right, AnchorRow::bottom}));
    // The exact bytes are fixed because settings already saved must stay readable: column and row
    // are zero-based numbers in the order of allAnchors, so right is 4 and bottom is 1. Reordering
    // the enums would move saved panels.
    const auto stored =
        reopened.dataValue(QLatin1String(UserDefaultsRecordingWindowAnchorStore::key));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, QByteArray(R"({"column":4,"row":1})"));

    // In order: a column past the last one, a missing row, a wrong key, a fraction, a negative
    // number, and text that is not JSON. Each must give the top centre as a whole, with no half of
    // the anchor kept and no rounding or clamping.
    const QByteArray damaged[] = {R"({"column":5,"row":0})",  R"({"column":2})",
                                  R"({"col":2,"row":0})",     R"({"column":2.5,"row":0})",
                                  R"({"column":-1,"row":0})", "not json"};
    for (const QByteArray& data : damaged) {
        // The same store is asked after each write, so it must read the defaults again on every
        // load and not keep an earlier anchor.
        defaults.setData(QLatin1String(UserDefaultsRecordingWindowAnchorStore::key), data);
        EXPECT_EQ(store.loadWindowAnchor(), topCentre) << data.constData();
    }
    // The text is a valid anchor, so only its type, string instead of data, can cause the
    // fallback.
    defaults.setString(QLatin1String(UserDefaultsRecordingWindowAnchorStore::key),
                       QStringLiteral(R"({"column":4,"row":1})"));
    EXPECT_EQ(store.loadWindowAnchor(), topCentre) << "a string is not data";
}

TEST_F(RecordingWindowStoresTest, StyleIsCaseSensitiveAndDefaultsToClassic)
{
    UserDefaultsRecordingWindowStyleSettingsStore store(defaults);
    const QString key = QLatin1String(UserDefaultsRecordingWindowStyleSettingsStore::key);
    struct Case {
        QString stored;
        RecordingWindowStyle expected;
    };
    // Names match exactly: "Mini" is not taken for mini but falls back to classic like any unknown
    // value.
    const Case cases[] = {{"mini", RecordingWindowStyle::mini},
                          {"none", RecordingWindowStyle::none},
                          {"Mini", RecordingWindowStyle::classic},
                          {"", RecordingWindowStyle::classic}};
    for (const Case& c : cases) {
        defaults.setString(key, c.stored);
        EXPECT_EQ(store.loadRecordingWindowStyle(), c.expected) << c.stored.toStdString();
    }
    store.saveRecordingWindowStyle(RecordingWindowStyle::mini);
    // Saving writes the same lower-case name that loading accepts.
    EXPECT_EQ(defaults.stringValue(key), QStringLiteral("mini"));
}

TEST_F(RecordingWindowStoresTest, FontSizeIsANumberClampedToTwelveToTwentyFour)
{
    UserDefaultsLiveTranslationWindowSettingsStore store(defaults);
    const QString key = QLatin1String(UserDefaultsLiveTranslationWindowSettingsStore::key);
    EXPECT_EQ(store.loadLiveTranslationWindowSettings().fontSize, 15) << "nothing stored";
    struct Case {
        QVariant stored;
        double expected;
    };
    // Numbers out of range are clamped, whole or fractional: 30 gives 24 and 5 gives 12. Values of
    // another type give the default of 15 instead. If they were converted first, the string "30"
    // would come out as 24 and true, as 1, would come out as 12.
    const Case cases[] = {{30.0, 24}, {qlonglong(30), 24},        {5.0, 12}, {12.5, 12.5},
                          {24.0, 24}, {QStringLiteral("30"), 15}, {true, 15}};
    for (const Case& c : cases) {
        ASSERT_TRUE(defaults.set(key, c.stored));
        EXPECT_EQ(store.loadLiveTranslationWindowSettings().fontSize, c.expected)
            << c.stored.toString().toStdString();
    }
    store.saveLiveTranslationWindowSettings({18});
    // The size is stored as a bare number under the key, the form the load above accepts.
    EXPECT_EQ(defaults.doubleValue(key), 18);
}

TEST(RecordingWindowGeometryTest, PanelSizesFollowStyleContentAndFontSize)
{
    using Style = RecordingWindowStyle;
    using Phase = RecordingWindowPhase;
    const auto dictation = RecordingWindowContent::dictation(std::nullopt);
    // A single blank still counts as text, while the empty string below does not; the mini
    // capsule's width depends on the difference.
    const auto spoken = RecordingWindowContent::dictation(QStringLiteral(" "));
    const auto empty = RecordingWindowContent::dictation(QString());
    const auto translation = RecordingWindowContent::translation({}, std::nullopt, std::nullopt);
    const auto meeting = RecordingWindowContent::meeting({});
    struct Case {
        const char* name;
        Style style;
        Phase phase;
        RecordingWindowContent content;
        double fontSize;
        QSizeF size;
    };
    // The classic translation panel grows by 22 by 10 for each point above 15: at 20 that is 1120
    // + 5 × 22 = 1230 by 660 + 5 × 10 = 710. Below 15 it does not shrink, and 30 counts as 24,
    // giving 1120 + 9 × 22 = 1318 by 750. The mini capsule keeps its height of 38 and changes only
    // in width. A size of 0 by 0 stands for no panel, as for the none style or mini once ready.
    const Case cases[] = {
        {"classic dictation", Style::classic, Phase::recording, dictation, 15, {700, 286}},
        {"classic translation at 15",
         Style::classic,
         Phase::recording,
         translation,
         15,
         {1120, 660}},
        {"classic translation at 20",
         Style::classic,
         Phase::recording,
         translation,
         20,
         {1230, 710}},
        {"classic translation at 12",
         Style::classic,
         Phase::recording,
         translation,
         12,
         {1120, 660}},
        {"classic translation at 30",
         Style::classic,
         Phase::recording,
         translation,
         30,
         {1318, 750}},
        {"classic meeting", Style::classic, Phase::transcribing, meeting, 15, {360, 240}},
        {"mini recording", Style::mini, Phase::recording, translation, 15, {380, 38}},
        {"mini transcribing with a blank text",
         Style::mini,
         Phase::transcribing,
         spoken,
         15,
         {320, 38}},
        {"mini transcribing with an empty text",
         Style::mini,
         Phase::transcribing,
         empty,
         15,
         {300, 38}},
        {"mini transcribing a meeting", Style::mini, Phase::transcribing, meeting, 15, {300, 38}},
        {"mini ready", Style::mini, Phase::ready, dictation, 15, {0, 0}},
        {"none", Style::none, Phase::recording, dictation, 15, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordingWindowGeometry::panelSize(c.style, c.phase, c.content, c.fontSize),
                  c.size)
            << c.name;
    // The minimum grows more slowly than the panel: from 20 to 24 points it gains 48 by 24, which
    // is 12 by 6 a point.
    EXPECT_EQ(RecordingWindowGeometry::liveTranslationMinimumSize(20), QSizeF(960, 530));
    EXPECT_EQ(RecordingWindowGeometry::liveTranslationMinimumSize(24), QSizeF(1008, 554));
}

TEST(RecordingWindowGeometryTest, ScreenCoordinatesFlipAtThePrimaryScreensBottom)
{
    // A 1440 × 900 screen: the top centre anchor at y 586 (bottom-up) is 28 below the top.
    const QRectF windowSystem =
        RecordingWindowGeometry::toWindowSystemRect({370, 586, 700, 286}, 900);
    // The flip uses the rectangle's far edge, not its origin alone: 900 - (586 + 286) = 28. The
    // same sum undoes it, 900 - (28 + 286) = 586, so both directions must be given the same screen
    // height.
    EXPECT_EQ(windowSystem, QRectF(370, 28, 700, 286));
    EXPECT_EQ(RecordingWindowGeometry::toScreenRect(windowSystem, 900), QRectF(370, 586, 700, 286));
    // The mini capsule pokes one point above the top edge.
    const QPointF mini = RecordingWindowGeometry::miniOrigin({380, 38}, {0, 0, 1440, 900});
    // The capsule is centred at (1440 - 380) / 2 = 530. Its top edge lies at 901 counted from the
    // bottom, which the flip turns into -1, so a negative y is a valid result here and must not be
    // clamped to 0.
    EXPECT_EQ(RecordingWindowGeometry::toWindowSystemRect({mini, QSizeF(380, 38)}, 900),
              QRectF(530, -1, 380, 38));
}

} // namespace
} // namespace rezuror
