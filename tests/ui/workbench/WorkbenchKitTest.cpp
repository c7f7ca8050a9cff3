// The workbench design kit: icon tiles and their tones, the card's outline and strip, the
// summary tile's icon table and columns, the page header, the developer switch and the
// shared date formats.
#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"
#include "ui/workbench/DeveloperDiagnostics.h"
#include "ui/workbench/HomeFlatListSurface.h"
#include "ui/workbench/SectionLabel.h"
#include "ui/workbench/WorkbenchCard.h"
#include "ui/workbench/WorkbenchFormatters.h"
#include "ui/workbench/WorkbenchPageHeader.h"
#include "ui/workbench/WorkbenchSummaryTile.h"
#include "ui/workbench/WorkbenchTheme.h"
#include "ui/workbench/ZanIconTile.h"
#include "ui/workbench/ZanIconToneColors.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QTimeZone>

namespace rezuror {
namespace {

TEST(ZanIconTileTest, CornerRadiusAndIconSizeFollowTheTileSize)
{
    // Small tiles leave the ratio. At 40 the radius is 0.28 of the size (11.2) and the icon 0.56
    // of it (22.4). The same factors at 10 would give 2.8 and 5.6, but 5 and 10 are expected.
    EXPECT_DOUBLE_EQ(ZanIconTile::cornerRadius(10), 5);
    EXPECT_DOUBLE_EQ(ZanIconTile::effectiveIconSize(10, std::nullopt), 10);
    EXPECT_NEAR(ZanIconTile::cornerRadius(40), 11.2, 1e-9);
    EXPECT_NEAR(ZanIconTile::effectiveIconSize(40, std::nullopt), 22.4, 1e-9);
    // An explicit icon size wins over the derived one and is not limited to the tile, here 30 in a
    // tile of 20.
    EXPECT_DOUBLE_EQ(ZanIconTile::effectiveIconSize(20, 30), 30);
    ZanIconTile tile(ZanIconName::mic, ZanIconTone::mic, 40, std::nullopt, QStringLiteral("mic"));
    EXPECT_EQ(tile.size(), QSize(40, 40));
    // The icon widget takes whole pixels, so the derived 22.4 becomes 22.
    EXPECT_EQ(tile.icon()->iconSize(), 22);
    EXPECT_TRUE(tile.icon()->isDecorative());
}

struct ToneCase {
    const char* name;
    ZanIconTone tone;
    QColor fill;
    QColor glyph;
};

class ZanIconToneTest : public testing::TestWithParam<ToneCase> {};

TEST_P(ZanIconToneTest, FillAndGlyph)
{
    // Comparing rgba() reduces both colours to 8 bits per channel, so small differences from the
    // floating-point constructors do not fail the test.
    EXPECT_EQ(zanIconToneFill(GetParam().tone).rgba(), GetParam().fill.rgba());
    EXPECT_EQ(zanIconToneGlyph(GetParam().tone).rgba(), GetParam().glyph.rgba());
}

using namespace WorkbenchTheme;

// Settings and account are the two tones whose glyph differs from the fill; the others use one
// colour for both. Neutral already carries an alpha of 0.35, which matters for the tint test
// below.
INSTANTIATE_TEST_SUITE_P(
    Tones, ZanIconToneTest,
    testing::Values(
        ToneCase{"Home", ZanIconTone::home, accentBlue(), accentBlue()},
        ToneCase{"Settings", ZanIconTone::settings, cardBackgroundStrong(), textSecondary()},
        ToneCase{"Account", ZanIconTone::account, cardBackgroundStrong(), textSecondary()},
        ToneCase{"Translation", ZanIconTone::translation, accentGreen(), accentGreen()},
        ToneCase{"Privacy", ZanIconTone::privacy, QColor::fromRgbF(0.851f, 0.416f, 0.416f),
                 QColor::fromRgbF(0.851f, 0.416f, 0.416f)},
        ToneCase{"Hotkey", ZanIconTone::hotkey, accentOrange(), accentOrange()},
        ToneCase{"Success", ZanIconTone::success, accentGreen(), accentGreen()},
        ToneCase{"Warning", ZanIconTone::warning, accentOrange(), accentOrange()},
        ToneCase{"Observability", ZanIconTone::observability, accentBlue(), accentBlue()},
        ToneCase{"Neutral", ZanIconTone::neutral, withOpacity(textTertiary(), 0.35),
                 withOpacity(textTertiary(), 0.35)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZanIconTileTest, TheTileTintsAtThirteenPercent)
{
    ZanIconTile neutral(ZanIconName::circle, ZanIconTone::neutral, 20, std::nullopt,
                        QStringLiteral("circle"));
    // The tint multiplies the tone's own alpha instead of replacing it: 0.35 * 0.13 = 0.0455. The
    // tolerance leaves room for 8-bit alpha, where 0.0455 * 255 = 11.6 rounds to 12, or about
    // 0.0471.
    EXPECT_NEAR(neutral.tileColor().alphaF(), 0.0455, 0.002);
    ZanIconTile settings(ZanIconName::gear, ZanIconTone::settings, 20, std::nullopt,
                         QStringLiteral("gearshape"));
    EXPECT_NEAR(settings.tileColor().alphaF(), 0.13, 0.002);
}

// Paints a widget into an image without showing it. The fixed 200 by 100 size makes images
// comparable and puts pixel (1, 50) halfway down the left edge. A new QImage has undefined
// contents, so the transparent fill is what makes unpainted pixels read as alpha 0.
QImage rendered(QWidget& widget)
{
    widget.resize(200, 100);
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

TEST(CardModifierTest, OnlyTheHighlightedStyleDrawsTheLeadingStrip)
{
    CardModifier highlighted(new QWidget, CardStyle::highlighted(Qt::red), false);
    CardModifier standard(new QWidget, CardStyle::standard(), false);
    CardModifier metric(new QWidget, CardStyle::metric(), false);
    const QImage strip = rendered(highlighted);
    // QColor built from a pixel value ignores its alpha, so the checks look at the colour channels
    // alone. Pure red shows the strip; on the plain card the same spot must have a high green
    // value, which an unpainted transparent pixel would not have.
    EXPECT_EQ(QColor(strip.pixel(1, 50)).red(), 255);
    EXPECT_LT(QColor(strip.pixel(1, 50)).green(), 40);
    const QImage plain = rendered(standard);
    EXPECT_GT(QColor(plain.pixel(1, 50)).green(), 200);
    // Metric and standard have to match in each pixel, so a visual change to one of them alone
    // fails here.
    EXPECT_EQ(rendered(metric), plain);
    // Nothing shows outside the rounded outline.
    EXPECT_EQ(qAlpha(plain.pixel(0, 0)), 0);
}

// Both cards use the same style, so the difference comes from the last argument alone. Emphasis
// swaps the stroke colour for accent blue at 0.22 opacity and widens the line from 0.8 to 1.0.
TEST(CardModifierTest, EmphasisChangesOnlyTheOutline)
{
    CardModifier quiet(new QWidget, CardStyle::standard(), false);
    CardModifier emphasized(new QWidget, CardStyle::standard(), true);
    EXPECT_EQ(quiet.strokeColor().rgba(), stroke().rgba());
    EXPECT_DOUBLE_EQ(quiet.strokeWidth(), 0.8);
    EXPECT_EQ(emphasized.strokeColor().rgba(), withOpacity(accentBlue(), 0.22).rgba());
    EXPECT_DOUBLE_EQ(emphasized.strokeWidth(), 1.0);
}

struct SymbolCase {
    const char* symbol;
    ZanIconName icon;
};

class SummaryTileIconTest : public testing::TestWithParam<SymbolCase> {};

TEST_P(SummaryTileIconTest, SymbolNameGivesTheKitIcon)
{
    // Comparing the raw values as strings makes a failure print readable text instead of the bytes
    // of an enum.
    EXPECT_EQ(toRawValue(WorkbenchSummaryTile::zanIconName(QString::fromUtf8(GetParam().symbol)))
                  .toStdString(),
              toRawValue(GetParam().icon).toStdString());
}

// Different symbols may share an icon, as "mic.fill" and "record.circle.fill" do. The lookup is
// case-sensitive: "Mic" is unknown and falls back to the circle, like the empty string. There is
// no name function, so the cases are numbered by position, and inserting a row renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(
    Symbols, SummaryTileIconTest,
    testing::Values(SymbolCase{"mic.fill", ZanIconName::mic},
                    SymbolCase{"record.circle.fill", ZanIconName::mic},
                    SymbolCase{"timer", ZanIconName::waveform},
                    SymbolCase{"eye.slash", ZanIconName::lock},
                    SymbolCase{"checkmark.circle", ZanIconName::checkCircleFill},
                    SymbolCase{"person.2.wave.2.fill", ZanIconName::video},
                    SymbolCase{"line.3.horizontal.decrease.circle", ZanIconName::chartLine},
                    SymbolCase{"tray.full", ZanIconName::clipboard},
                    SymbolCase{"gearshape", ZanIconName::gear},
                    SymbolCase{"Mic", ZanIconName::circle},
                    SymbolCase{"", ZanIconName::circle}));

TEST(WorkbenchSummaryTileTest, IconColumnOnlyWithASymbolAndTheValueShrinksBeforeItIsCut)
{
    WorkbenchSummaryTile plain(QStringLiteral("Words"), QStringLiteral("12"),
                               QStringLiteral("today"), std::nullopt, accentBlue());
    EXPECT_EQ(plain.iconColumn(), nullptr);
    WorkbenchSummaryTile iconic(QStringLiteral("Words"), QStringLiteral("12"),
                                QStringLiteral("today"), QStringLiteral("mic"), accentBlue());
    // An assertion that ends the test, because the next line dereferences the pointer.
    ASSERT_NE(iconic.iconColumn(), nullptr);
    EXPECT_EQ(iconic.iconColumn()->width(), 24);
    EXPECT_GE(iconic.minimumSizeHint().height(), 92);

    WorkbenchSummaryTile narrow(QStringLiteral("Model"),
                                QStringLiteral("A very long model name that does not fit at all"),
                                QString(), std::nullopt, accentBlue());
    narrow.resize(140, 100);
    // Qt holds back the resize event of a hidden widget until it is shown, so the label's font and
    // text are read after show().
    narrow.show();
    QLabel* value = narrow.valueLabel();
    // The value shrinks to three quarters of its normal size at most. The text is still too wide
    // for 140 pixels at that size, so it is then cut with an ellipsis, and the tooltip keeps the
    // full string.
    EXPECT_NEAR(value->font().pointSizeF(), ZanCalmType::points(14) * 0.75, 0.01);
    EXPECT_TRUE(value->text().endsWith(QChar(0x2026))) << value->text().toStdString();
    EXPECT_EQ(value->toolTip(), QStringLiteral("A very long model name that does not fit at all"));
}

TEST(WorkbenchKitTest, PageHeaderCaptionAndSurface)
{
    WorkbenchPageHeader header(QStringLiteral("Sessions"), QStringLiteral("Your recordings"));
    EXPECT_EQ(header.trailing(), nullptr);
    EXPECT_EQ(header.titleLabel()->font().pointSizeF(),
              ZanCalmType::pointSize(ZanCalmType::Role::title));
    EXPECT_TRUE(header.titleLabel()->font().bold());
    EXPECT_TRUE(header.subtitleLabel()->wordWrap());
    auto* trailing = new QLabel(QStringLiteral("x"));
    WorkbenchPageHeader withTrailing(QStringLiteral("A"), QStringLiteral("B"), trailing);
    EXPECT_EQ(withTrailing.trailing(), trailing);
    // The header becomes the parent of the trailing widget and so deletes it; the caller must not
    // delete it as well.
    EXPECT_EQ(trailing->parentWidget(), &withTrailing);

    // The label comes back without a parent, so the caller owns it. The capitals are in the text
    // itself, not a font setting, which is why text() returns them.
    std::unique_ptr<QLabel> caption(sectionLabel(QStringLiteral("Recent dictations")));
    EXPECT_EQ(caption->text().toStdString(), "RECENT DICTATIONS");
    EXPECT_EQ(caption->font().pointSizeF(), ZanCalmType::pointSize(ZanCalmType::Role::caption));

    HomeFlatListSurface surface(new QWidget);
    EXPECT_EQ(surface.layout()->contentsMargins(), QMargins());
}

// The five sizes are steps of the desktop's font: a larger font scales them all, and the
// layouts' own sizes fall into the roles by where they stand.
TEST(ZanCalmTypeTest, TheScaleFollowsTheDesktopsFontAndTheLayoutsSizesFallIntoItsRoles)
{
    using Role = ZanCalmType::Role;
    // The font is global to the application, so it is saved here and put back after the size
    // checks; otherwise later tests would measure with the altered one. The checks in between are
    // EXPECT, which carry on after a failure and so still reach the restore.
    const QFont desktop = QApplication::font();
    QFont twelve = desktop;
    twelve.setPointSizeF(12);
    QApplication::setFont(twelve);
    // With the desktop at 12 points the body equals it, and the other roles are fixed factors of
    // it: 1.5 for the title, 1.15, 0.92 and 0.84.
    EXPECT_DOUBLE_EQ(ZanCalmType::pointSize(Role::body), 12);
    EXPECT_DOUBLE_EQ(ZanCalmType::pointSize(Role::title), 18);
    EXPECT_DOUBLE_EQ(ZanCalmType::pointSize(Role::sectionHeading), 12 * 1.15);
    EXPECT_DOUBLE_EQ(ZanCalmType::pointSize(Role::secondary), 12 * 0.92);
    EXPECT_DOUBLE_EQ(ZanCalmType::pointSize(Role::caption), 12 * 0.84);
    EXPECT_EQ(ZanCalmType::font(Role::title, QFont::Bold).family(), twelve.family());
    // A pixel size in a style sheet is mapped to a role first and then written in points. 20
    // counts as a title, so it becomes 12 * 1.5 = 18.00pt, and the other properties are left
    // alone.
    EXPECT_EQ(ZanCalmType::scaled(QStringLiteral("QLabel { font-size: 20px; color: red; }")),
              QStringLiteral("QLabel { font-size: 18.00pt; color: red; }"));
    QFont tiny = desktop;
    tiny.setPointSizeF(6);
    QApplication::setFont(tiny);
    // The plain factor would give 6 * 0.84 = 5.04, so the expected 7 shows a lower limit.
    EXPECT_DOUBLE_EQ(ZanCalmType::pointSize(Role::caption), 7) << "a caption stays readable";
    QApplication::setFont(desktop);

    struct Case {
        double designPoints;
        Role role;
    };
    // The rows sit close to the borders between roles: 18 is still a title and 15 is not, 13 is
    // body while 12 is secondary, and 11.5 is secondary while 11 is already a caption. Sizes far
    // outside, such as 26 and 7, take the outermost roles.
    for (const Case c :
         {Case{26, Role::title}, Case{19, Role::title}, Case{18, Role::title},
          Case{15, Role::sectionHeading}, Case{14, Role::sectionHeading}, Case{13, Role::body},
          Case{12, Role::secondary}, Case{11.5, Role::secondary}, Case{11, Role::caption},
          Case{10, Role::caption}, Case{7, Role::caption}})
        EXPECT_EQ(ZanCalmType::roleForDesignSize(c.designPoints), c.role) << c.designPoints;
}

// An empty channelVariable stands for a variable that is not set, while a missing
// applicationIdentifier is nullopt.
struct ChannelCase {
    const char* name;
    std::optional<QString> applicationIdentifier;
    QString channelVariable;
    bool enabled;
};

class DeveloperDiagnosticsTest : public testing::TestWithParam<ChannelCase> {};

TEST_P(DeveloperDiagnosticsTest, OnlyTheDevelopmentChannel)
{
    AppLaunchConfiguration::Environment environment;
    // The key is left out altogether for an empty value, so these rows test the fallback to the
    // identifier with the variable absent.
    if (!GetParam().channelVariable.isEmpty())
        environment.insert(QStringLiteral("REZUROR_KEYCHAIN_CHANNEL"), GetParam().channelVariable);
    EXPECT_EQ(developerDiagnosticsEnabled(GetParam().applicationIdentifier, environment),
              GetParam().enabled);
}

// The variable decides before the identifier does: "dev" enables the switch for an identifier
// without the .dev ending, and "beta" disables it for one that has it. Case and surrounding spaces
// do not matter, as " Debug " shows. With neither source the answer is false.
INSTANTIATE_TEST_SUITE_P(
    Channels, DeveloperDiagnosticsTest,
    testing::Values(ChannelCase{"DevVariable", QStringLiteral("com.rezuror.app"), "dev", true},
                    ChannelCase{"DebugVariable", std::nullopt, " Debug ", true},
                    ChannelCase{"BetaVariable", QStringLiteral("com.rezuror.app.dev"), "beta",
                                false},
                    ChannelCase{"DevIdentifier", QStringLiteral("com.rezuror.app.dev"), "", true},
                    ChannelCase{"ProdIdentifier", QStringLiteral("com.rezuror.app"), "", false},
                    ChannelCase{"NoIdentifier", std::nullopt, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WorkbenchFormattersTest, ShortTimeMediumDayMonthDayAndBoth)
{
    // The formats are made once, on first use, from the defaults of that moment.
    UErrorCode status = U_ZERO_ERROR;
    // Locale and time zone are set for the whole process and must come before the first
    // WorkbenchFormatters call in it, since formats already made would keep the earlier defaults.
    // The expected English texts and the 12-hour clock depend on en_US.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    // ICU takes ownership of the zone passed in, so it is not deleted here. UTC matches the moment
    // below, so 15:07 is shown as 3:07 PM without a shift.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    const QDateTime moment(QDate(2026, 3, 4), QTime(15, 7), Qt::UTC);
    const auto plain = [](QString text) {
        // ICU puts a narrow no-break space before AM/PM in recent CLDR data.
        return text.replace(QChar(0x202F), QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(plain(WorkbenchFormatters::time(moment)), "3:07 PM");
    EXPECT_EQ(plain(WorkbenchFormatters::day(moment)), "Mar 4, 2026");
    EXPECT_EQ(plain(WorkbenchFormatters::monthDay(moment)), "Mar 4");
    EXPECT_EQ(plain(WorkbenchFormatters::dateTime(moment)), "Mar 4, 2026, 3:07 PM");
    // An invalid date gives an empty string rather than some default day.
    EXPECT_TRUE(WorkbenchFormatters::day(QDateTime()).isEmpty());
}

} // namespace
} // namespace rezuror
