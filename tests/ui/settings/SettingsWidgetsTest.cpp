// The shared settings widgets drawn off screen: the level meter's lit segments and their
// colours, the capsule button's pressed look, the caption and the card.
#include "ui/settings/MicrophoneLevelMeter.h"
#include "ui/settings/SettingsCalmButton.h"
#include "ui/settings/SettingsCalmCard.h"
#include "ui/settings/SettingsCalmSectionLabel.h"

#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

namespace rezuror {
namespace {

// Checks the look of the small settings widgets without a person looking at a screen. Where a
// widget exposes its colours through a method, the tests ask that method and run over tables of
// cases; where the result exists only once painted, they grab the widget into an image and read
// single pixels. The meter's colours are first reduced to the shades below so that a whole meter
// can be compared as one list.
enum class Shade { unlit, red, yellow, green };

// rgb() leaves out the alpha, so a translucent red still counts as red. Anything but the three
// exact colours is reported as unlit, which means a changed lit colour also shows up as unlit in
// the tables.
Shade shadeOf(const QColor& colour)
{
    if (colour.rgb() == QColor(255, 59, 48).rgb())
        return Shade::red;
    if (colour.rgb() == QColor(255, 204, 0).rgb())
        return Shade::yellow;
    if (colour.rgb() == QColor(52, 199, 89).rgb())
        return Shade::green;
    return Shade::unlit;
}

struct MeterCase {
    const char* name;
    // The cases go beyond 0 to 1 on purpose: 1.7 must light the full row and -0.3 none of it.
    double level;
    bool isActive;
    int segmentCount;
    // Both thresholds are compared with a segment's place in the row, not with the level, so a
    // segment keeps its colour however loud the input is.
    double yellowThreshold;
    double greenThreshold;
    std::vector<Shade> shades;
};

class LevelMeterSegmentsTest : public testing::TestWithParam<MeterCase> {};

TEST_P(LevelMeterSegmentsTest, LightsSegmentsByLevelAndColoursThemByPosition)
{
    const MeterCase& meterCase = GetParam();
    MicrophoneLevelMeter meter(meterCase.level, meterCase.isActive, meterCase.segmentCount,
                               meterCase.yellowThreshold, meterCase.greenThreshold);
    std::vector<Shade> shades;
    for (int index = 0; index < meterCase.segmentCount; ++index)
        shades.push_back(shadeOf(meter.segmentColor(index)));
    EXPECT_EQ(shades, meterCase.shades);
}

// One-letter names let a row of expected shades read from left to right like the meter itself.
constexpr Shade U = Shade::unlit;
constexpr Shade R = Shade::red;
constexpr Shade Y = Shade::yellow;
constexpr Shade G = Shade::green;

// The rows fit a position of (index + 1) / segmentCount. With 12 segments, index 1 is at 0.167 and
// red, index 2 at 0.25 and yellow, index 5 at 0.5 and green. A position equal to a threshold
// already takes the next colour: with 5 segments, index 0 sits at 0.2 and is yellow. The number of
// lit segments is rounded up, so level 0.01 gives 0.12 and still lights one, while 0.5 gives
// exactly six.
INSTANTIATE_TEST_SUITE_P(
    Levels, LevelMeterSegmentsTest,
    testing::Values(
        MeterCase{"InactiveAtFullLevel", 1.0, false, 12, 0.2, 0.45,
                  {U, U, U, U, U, U, U, U, U, U, U, U}},
        MeterCase{"ActiveAtZero", 0.0, true, 12, 0.2, 0.45, {U, U, U, U, U, U, U, U, U, U, U, U}},
        MeterCase{"TinyLevelLightsTheFirst", 0.01, true, 12, 0.2, 0.45,
                  {R, U, U, U, U, U, U, U, U, U, U, U}},
        MeterCase{"HalfLightsSix", 0.5, true, 12, 0.2, 0.45, {R, R, Y, Y, Y, G, U, U, U, U, U, U}},
        MeterCase{"AboveOneLightsAll", 1.7, true, 12, 0.2, 0.45,
                  {R, R, Y, Y, Y, G, G, G, G, G, G, G}},
        MeterCase{"NegativeLightsNone", -0.3, true, 12, 0.2, 0.45,
                  {U, U, U, U, U, U, U, U, U, U, U, U}},
        MeterCase{"ThresholdTakesTheLowerColour", 1.0, true, 5, 0.2, 0.4, {R, Y, G, G, G}},
        MeterCase{"NoSegments", 1.0, true, 0, 0.2, 0.45, {}}),
    [](const testing::TestParamInfo<MeterCase>& info) { return std::string(info.param.name); });

TEST(LevelMeterTest, UnlitSegmentsAreTheStrokeAtFortyPercent)
{
    MicrophoneLevelMeter meter(0.0, true, 4, 0.2, 0.45);
    const QColor unlit = meter.segmentColor(0);
    EXPECT_EQ(unlit.rgb(), ZanCalmDesign::Palette::stroke().rgb());
    // The 0.4 multiplies the stroke's own alpha instead of replacing it. Alpha needs its own check
    // because the rgb() comparison above ignores it.
    EXPECT_NEAR(unlit.alphaF(), ZanCalmDesign::Palette::stroke().alphaF() * 0.4, 0.01);
    meter.setActive(false);
    // Raising the level of an inactive meter must not light anything, yet the level has to be kept
    // for when the meter becomes active again.
    meter.setLevel(0.9);
    EXPECT_EQ(shadeOf(meter.segmentColor(0)), Shade::unlit);
    meter.setActive(true);
    // The stored 0.9 now applies: 0.9 * 4 = 3.6 rounds up to four lit segments, and the last one,
    // at position 4 / 4, is past the green threshold.
    EXPECT_EQ(shadeOf(meter.segmentColor(3)), Shade::green);
}

struct ButtonCase {
    const char* name;
    bool emphasized;
    double textOpacity;
    double pressedTextOpacity;
    double fillOpacity;
    double pressedFillOpacity;
};

class CalmButtonColoursTest : public testing::TestWithParam<ButtonCase> {};

TEST_P(CalmButtonColoursTest, PressingChangesOnlyOpacities)
{
    const ButtonCase& buttonCase = GetParam();
    // The colours come from static functions of the two flags, so no button has to be built or
    // pressed.
    const QColor text = SettingsCalmButton::textColor(buttonCase.emphasized, false);
    const QColor pressedText = SettingsCalmButton::textColor(buttonCase.emphasized, true);
    const QColor fill = SettingsCalmButton::fillColor(buttonCase.emphasized, false);
    const QColor pressedFill = SettingsCalmButton::fillColor(buttonCase.emphasized, true);
    EXPECT_EQ(text.rgb(), pressedText.rgb());
    EXPECT_EQ(fill.rgb(), pressedFill.rgb());
    EXPECT_NEAR(text.alphaF(), buttonCase.textOpacity, 0.01);
    EXPECT_NEAR(pressedText.alphaF(), buttonCase.pressedTextOpacity, 0.01);
    EXPECT_NEAR(fill.alphaF(), buttonCase.fillOpacity, 0.01);
    EXPECT_NEAR(pressedFill.alphaF(), buttonCase.pressedFillOpacity, 0.01);
    EXPECT_EQ(fill.rgb(), buttonCase.emphasized
                              ? ZanCalmDesign::Palette::accentBlue().rgb()
                              : ZanCalmDesign::Palette::surfaceStrong().rgb());
}

// A plain button dims only its fill when pressed, from 1.0 to 0.78; an emphasized one dims its
// text as well, from 0.96 to 0.76.
INSTANTIATE_TEST_SUITE_P(
    Forms, CalmButtonColoursTest,
    testing::Values(ButtonCase{"Plain", false, 1.0, 1.0, 1.0, 0.78},
                    ButtonCase{"Emphasized", true, 0.96, 0.76, 0.92, 0.68}),
    [](const testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

TEST(CalmButtonTest, PaintsItsFillBehindCaptionSizedBoldText)
{
    SettingsCalmButton button(QStringLiteral("Check now"), true);
    EXPECT_EQ(button.font().pointSizeF(), ZanCalmType::pointSize(ZanCalmType::Role::caption));
    EXPECT_TRUE(button.font().bold());
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Check now"));
    // No layout sizes this button, so it takes its own size hint before it is grabbed.
    button.resize(button.sizeHint());
    // Widths are whole pixels, so more than 27 means at least 28 pixels besides the text.
    EXPECT_GT(button.sizeHint().width(),
              QFontMetrics(button.font()).horizontalAdvance(button.text()) + 27);
    const QImage image = button.grab().toImage();
    // Left of the text, in the capsule's middle row: the accent fill.
    const QColor middle = image.pixelColor(10, image.height() / 2);
    EXPECT_LT(middle.blue() - middle.red(), 60);
    EXPECT_GT(middle.blue(), middle.red());
}

TEST(CalmSectionLabelTest, ShowsItsCaptionInCapitals)
{
    SettingsCalmSectionLabel label(QStringLiteral("Current status"));
    // The stored text itself is in capitals, not merely drawn that way by the font.
    EXPECT_EQ(label.text(), QStringLiteral("CURRENT STATUS"));
    EXPECT_EQ(label.font().pointSizeF(), ZanCalmType::pointSize(ZanCalmType::Role::caption));
    EXPECT_TRUE(label.font().bold());
    EXPECT_NEAR(label.font().letterSpacing(), 1.9, 0.02); // kept in 1/64 steps
    EXPECT_EQ(label.contentsMargins().left(), 4);
    EXPECT_NEAR(label.palette().color(QPalette::WindowText).alphaF(), 0.78, 0.01);
}

TEST(CalmCardTest, PadsItsContentAndFillsTheOfferedWidthEvenWithoutPadding)
{
    // Zero is the edge case: the card must still span the host when it has no padding at all.
    for (const qreal padding : {0.0, 16.0}) {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        // Without margins in the host, the card's width can be compared directly with the host's
        // 400 pixels.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* card = new SettingsCalmCard(padding);
        auto* row = new QLabel(QStringLiteral("Row"));
        card->contentLayout()->addWidget(row);
        // Adding to a layout gives the card the host as parent, so the host on the stack deletes
        // the card at the end of each round.
        layout->addWidget(card);
        host.resize(400, 120);
        host.show();
        // Applies the layout at once, so the geometry read below doesn't depend on pending events.
        host.layout()->activate();
        EXPECT_EQ(card->width(), 400) << padding;
        EXPECT_EQ(row->geometry().left(), static_cast<int>(padding)) << padding;
        EXPECT_EQ(row->geometry().top(), static_cast<int>(padding)) << padding;
        // The card's own fill, white, inside its rounded edge.
        const QImage image = card->grab().toImage();
        // Sampled mid-width and three pixels above the bottom, away from the rounded corners and
        // the row's text.
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 3).rgb(),
                  QColor(Qt::white).rgb())
            << padding;
    }
}

} // namespace
} // namespace rezuror
