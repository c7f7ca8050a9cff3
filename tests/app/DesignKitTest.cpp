/*
 * Checks the look of the interface pieces: icon names, the library that finds, parses and caches
 * their SVGs, the widget that paints them, provider icons, palette values and the card. Icons are
 * read from the compiled-in bundle or from a temporary folder that plays the bundle, so that files
 * can be missing, broken or removed. Drawing is judged by rendering a widget to an image and
 * reading its pixels. The library's parse and draw counters tell whether work was repeated or
 * served from the cache.
 */
#include "app/CloudSTTProviderIcon.h"
#include "app/RezurorResourceBundle.h"
#include "ui/kit/ZanCalmCard.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanIcon.h"
#include "app/ZanIconLibrary.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPalette>
#include <QSet>
#include <QTemporaryDir>

namespace rezuror {
namespace {

namespace Palette = ZanCalmDesign::Palette;

// Pixels of a widget's own rendering.
QImage grab(QWidget& widget)
{
    // One fixed format lets images from separate grabs be compared with == and read pixel by
    // pixel.
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts pixels whose three channels each lie strictly within the tolerance. For the tint (200,
// 30, 40) and a tolerance of 40 that is red 161 to 239, green 0 to 69 and blue 1 to 79. Pixels
// with an alpha of 200 or less are left out, so faint edges do not count.
int pixelsNear(const QImage& image, const QColor& colour, int tolerance = 40)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200 && std::abs(pixel.red() - colour.red()) < tolerance
                && std::abs(pixel.green() - colour.green()) < tolerance
                && std::abs(pixel.blue() - colour.blue()) < tolerance) {
                ++count;
            }
        }
    }
    return count;
}

TEST(ZanIconNameTest, SixtyOneDistinctNamesThatRoundTrip)
{
    // A set drops duplicates, so its size also proves that no two names share a raw value.
    QSet<QString> rawValues;
    for (ZanIconName name : allZanIconNames()) {
        const QString raw = toRawValue(name);
        EXPECT_TRUE(raw.startsWith("zan-")) << raw.toStdString();
        EXPECT_EQ(zanIconNameFromRawValue(raw), name);
        rawValues.insert(raw);
    }
    EXPECT_EQ(rawValues.size(), 61);
    EXPECT_EQ(zanIconNameFromRawValue("zan-house"), ZanIconName::home);
    EXPECT_EQ(zanIconNameFromRawValue("zan-waveform-ecg"), ZanIconName::waveformECG);
    EXPECT_EQ(zanIconNameFromRawValue("zan-chevron-updown"), ZanIconName::chevronUpDown);
    // The lookup is exact: another case or a lost prefix gives no name rather than a near match.
    EXPECT_EQ(zanIconNameFromRawValue("ZAN-HOUSE"), std::nullopt);
    EXPECT_EQ(zanIconNameFromRawValue("house"), std::nullopt);
}

TEST(ZanIconLibraryTest, EveryIconShipsCompiledInAndParses)
{
    ZanIconLibrary library(RezurorResourceBundle::compiledInBundle);
    for (ZanIconName name : allZanIconNames()) {
        const auto url = library.resourceURL(name);
        ASSERT_TRUE(url.has_value()) << toRawValue(name).toStdString();
        EXPECT_TRUE(url->endsWith("/RezurorIcons/" + toRawValue(name) + ".svg"));
        EXPECT_NE(library.image(toRawValue(name)), nullptr) << toRawValue(name).toStdString();
    }
    // The counter stands at one parse for each name, the baseline for the second round below.
    EXPECT_EQ(library.parsedCount(), 61);
    // A second round is served from the cache.
    for (ZanIconName name : allZanIconNames()) {
        library.image(toRawValue(name));
    }
    EXPECT_EQ(library.parsedCount(), 61);
}

TEST(ZanIconTest, DrawsInTheForegroundColour)
{
    ZanIconLibrary library(RezurorResourceBundle::compiledInBundle);
    // The widget keeps a reference to work with this library, which is declared first and so
    // outlives it.
    ZanIcon icon(ZanIconName::micFill, 32, "audio-input-microphone", false, library);
    QPalette palette = icon.palette();
    const QColor tint(200, 30, 40);
    palette.setColor(QPalette::WindowText, tint);
    icon.setPalette(palette);
    const QImage image = grab(icon);
    // A 32-pixel widget gives a 32-pixel image only at a device pixel ratio of 1, which the pixel
    // counts here rely on.
    ASSERT_EQ(image.size(), QSize(32, 32));
    EXPECT_TRUE(icon.drewIcon());
    const int tinted = pixelsNear(image, tint);
    EXPECT_GT(tinted, 40) << "the microphone shape should be drawn in the tint";
    // A template keeps no colour of its own: nothing is drawn black.
    EXPECT_EQ(pixelsNear(image, Qt::black, 30), 0);

    const QColor other(20, 160, 60);
    palette.setColor(QPalette::WindowText, other);
    icon.setPalette(palette);
    const QImage retinted = grab(icon);
    // The shape is unchanged, so the new colour must cover exactly as many pixels as the old one
    // did, and none of the old may remain.
    EXPECT_EQ(pixelsNear(retinted, other), tinted);
    EXPECT_EQ(pixelsNear(retinted, tint), 0);
}

// An icon's widget paints whenever anything around it redraws; its SVG used to be drawn
// anew each time.
TEST(ZanIconTest, EachLookIsDrawnFromItsSVGOnce)
{
    ZanIconLibrary library(RezurorResourceBundle::compiledInBundle);
    ZanIcon icon(ZanIconName::waveform, 16, "audio-input-microphone", true, library);
    QPalette palette = icon.palette();
    palette.setColor(QPalette::WindowText, QColor(200, 30, 40));
    icon.setPalette(palette);
    const QImage first = grab(icon);
    const QImage again = grab(icon);
    // Two grabs paint the widget twice but draw the SVG once.
    EXPECT_EQ(library.drawnTemplateCount(), 1);
    EXPECT_EQ(first, again);

    palette.setColor(QPalette::WindowText, QColor(20, 160, 60));
    icon.setPalette(palette);
    const QImage recoloured = grab(icon);
    EXPECT_EQ(library.drawnTemplateCount(), 2) << "another colour is another look";
    EXPECT_NE(recoloured, first);
    // Asks the library directly for the first size and colour again. The count below stays at 2
    // only if changing the colour left the earlier drawing in the cache.
    EXPECT_FALSE(
        library.templateImage(ZanIconName::waveform, {16, 16}, QColor(200, 30, 40)).isNull());
    EXPECT_EQ(library.drawnTemplateCount(), 2) << "the first look was not kept";
    // Both colours come from a single parse: parsing is cached by icon, drawing by look.
    EXPECT_EQ(library.parsedCount(), 1);
}

// Gives each test an empty bundle folder of its own, removed with the fixture. A failed assertion
// in SetUp keeps the test body from running.
class BundleFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        ASSERT_TRUE(QDir(directory.path()).mkpath("RezurorIcons"));
    }
    // Copies a compiled-in icon to a path relative to the folder. QFile::copy does not overwrite,
    // so the target must not exist yet. A failed assertion leaves only this helper; the calling
    // test goes on, marked as failed.
    void copyIcon(const QString& raw, const QString& relative)
    {
        ASSERT_TRUE(QFile::copy(":/rezuror_rezuror.bundle/RezurorIcons/" + raw + ".svg",
                                QDir(directory.path()).filePath(relative)));
    }
    QTemporaryDir directory;
};

TEST_F(BundleFolderTest, MissingIconDrawsTheFallbackAndALaterFileIsPickedUp)
{
    ZanIconLibrary library(directory.path());
    // The theme name is one no icon theme should have, so the fallback cannot come from the
    // desktop's own icons.
    ZanIcon icon(ZanIconName::star, 24, "non-existent-theme-icon", false, library);
    grab(icon);
    EXPECT_FALSE(icon.drewIcon());
    EXPECT_EQ(library.image("zan-star"), nullptr);

    copyIcon("zan-star", "RezurorIcons/zan-star.svg");
    // The same widget and library find the file now, so the earlier miss was not remembered. The
    // single parse below shows that the misses were not counted either.
    grab(icon);
    EXPECT_TRUE(icon.drewIcon());
    EXPECT_EQ(library.parsedCount(), 1);
}

TEST_F(BundleFolderTest, AnIconAtTheTopLevelOfTheBundleIsFound)
{
    // The RezurorIcons folder exists but stays empty, which leaves the top level as the only place
    // to find the icon.
    copyIcon("zan-gear", "zan-gear.svg");
    ZanIconLibrary library(directory.path());
    const auto url = library.resourceURL(ZanIconName::gear);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(*url, QDir(directory.path()).filePath("zan-gear.svg"));
    EXPECT_NE(library.image("zan-gear"), nullptr);
}

TEST_F(BundleFolderTest, RemovedOrUnreadableFilesGiveNoImage)
{
    copyIcon("zan-bell", "RezurorIcons/zan-bell.svg");
    ZanIconLibrary library(directory.path());
    ASSERT_NE(library.image("zan-bell"), nullptr);
    // The file is looked up before the cache: once gone, the icon is gone.
    ASSERT_TRUE(QFile::remove(QDir(directory.path()).filePath("RezurorIcons/zan-bell.svg")));
    EXPECT_EQ(library.image("zan-bell"), nullptr);

    QFile broken(QDir(directory.path()).filePath("RezurorIcons/zan-lock.svg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<svg this is not");
    broken.close();
    EXPECT_EQ(library.image("zan-lock"), nullptr);
    // Asked twice because a failed parse must not leave anything usable in the cache. The count of
    // 1 is the bell's; broken files add nothing to it.
    EXPECT_EQ(library.image("zan-lock"), nullptr);
    EXPECT_EQ(library.parsedCount(), 1);
}

TEST(ResourceBundleTest, PrefersABundleOnDiskAndFallsBackToTheCompiledIn)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QDir root(directory.path());
    ASSERT_TRUE(root.mkpath("bin"));
    // With no bundle folder on disk, the compiled-in one is the answer.
    EXPECT_EQ(RezurorResourceBundle::resolveBundle(root.filePath("bin")),
              RezurorResourceBundle::compiledInBundle);
    ASSERT_TRUE(root.mkpath("bin/rezuror_rezuror.bundle"));
    EXPECT_EQ(RezurorResourceBundle::resolveBundle(root.filePath("bin")),
              QDir::cleanPath(root.filePath("bin/rezuror_rezuror.bundle")));
    // The folder beside the program still exists at this point, so the result shows that
    // ../share/rezuror, seen from the program's folder, wins over it. Creating the folders in the
    // other order would not show that.
    ASSERT_TRUE(root.mkpath("share/rezuror/rezuror_rezuror.bundle"));
    EXPECT_EQ(RezurorResourceBundle::resolveBundle(root.filePath("bin")),
              QDir::cleanPath(root.filePath("share/rezuror/rezuror_rezuror.bundle")));
    EXPECT_TRUE(QFile::exists(RezurorResourceBundle::compiledInBundle + "/MenuBarIcon.svg"));
}

// Each provider has an icon of our own in the compiled-in bundle: drawn, opaque in its
// middle, and told apart from the others by its initial.
TEST(CloudSTTProviderIconTest, EveryProviderHasItsOwnIcon)
{
    QList<QImage> icons;
    for (const CloudSTTProvider provider : allCloudSTTProviders) {
        const auto icon =
            cloudSTTProviderIcon(provider, RezurorResourceBundle::compiledInBundle, 64);
        ASSERT_TRUE(icon) << logoResourceName(provider).toStdString();
        EXPECT_EQ(icon->size(), QSize(64, 64));
        // The point lies near the left edge at half height, away from the initial in the middle,
        // so it tells whether the background is painted.
        EXPECT_EQ(qAlpha(icon->pixel(10, 32)), 255) << "the mark fills the square";
        EXPECT_EQ(qAlpha(icon->pixel(0, 0)), 0) << "rounded corners stay clear";
        // Comparing each icon with those before it covers every pair once.
        for (const QImage& other : icons)
            EXPECT_NE(*icon, other) << logoResourceName(provider).toStdString();
        icons.append(*icon);
    }
    // The program's own lookup finds them too.
    EXPECT_TRUE(cloudSTTProviderIcon(CloudSTTProvider::groq).has_value());
}

TEST(CloudSTTProviderIconTest, AMissingOrBrokenIconIsAbsent)
{
    QTemporaryDir bundle;
    ASSERT_TRUE(bundle.isValid());
    EXPECT_FALSE(cloudSTTProviderIcon(CloudSTTProvider::deepgram, bundle.path(), 64));
    // The file name must be the one the lookup uses for this provider; otherwise the check below
    // would only repeat the missing-file case.
    QFile broken(QDir(bundle.path()).filePath(QStringLiteral("deepgram.svg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();
    EXPECT_FALSE(cloudSTTProviderIcon(CloudSTTProvider::deepgram, bundle.path(), 64));
}

TEST(ZanIconTest, DecorativeIconsAreHiddenFromAccessibility)
{
    QWidget window;
    // The window owns both icons as their parent, so neither is deleted here. They differ in the
    // fourth argument, which marks an icon as decorative.
    auto* decorative = new ZanIcon(ZanIconName::sparkle, 16, "starred", true, &window);
    auto* meaningful = new ZanIcon(ZanIconName::trash, 16, "user-trash", false, &window);
    meaningful->move(20, 0);
    window.show();
    QAccessibleInterface* hidden = QAccessible::queryAccessibleInterface(decorative);
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(meaningful);
    ASSERT_NE(hidden, nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(hidden->state().invisible);
    EXPECT_FALSE(shown->state().invisible);
    EXPECT_EQ(shown->role(), QAccessible::Graphic);
    // The name read out is the bare word, without the "zan-" prefix of the raw value or the
    // "user-" of the theme name.
    EXPECT_EQ(shown->text(QAccessible::Name), "trash");
}

TEST(PaletteTest, TokensAreTheirSrgbValues)
{
    EXPECT_EQ(Palette::surface(), QColor(Qt::white));
    // The tolerance is finer than a step of 1/255, so rounding to 8 bits would fail: 0.971 would
    // become 248/255, about 0.9725, which is 0.0015 off.
    EXPECT_NEAR(Palette::canvas().redF(), 0.971, 0.001);
    EXPECT_NEAR(Palette::accentOrange().greenF(), 0.663, 0.001);
    // The paired tokens share their colour and differ in opacity only.
    EXPECT_EQ(Palette::stroke().rgb(), Palette::strokeStrong().rgb());
    EXPECT_NEAR(Palette::stroke().alphaF(), 0.08, 0.001);
    EXPECT_NEAR(Palette::strokeStrong().alphaF(), 0.12, 0.001);
    // rgb() leaves the opacity out, so this compares the colour alone.
    EXPECT_EQ(Palette::shadow().rgb(), Palette::shadowDeep().rgb());
    EXPECT_NEAR(Palette::shadowDeep().alphaF(), 0.10, 0.001);
}

TEST(ZanCalmCardTest, ContentIsClippedAtTheRoundedEdge)
{
    QWidget window;
    window.resize(100, 80);
    window.setAutoFillBackground(true);
    QPalette windowPalette = window.palette();
    // Window, card and content have different colours, so a single pixel tells which of them is on
    // top there.
    windowPalette.setColor(QPalette::Window, QColor(255, 0, 0));
    window.setPalette(windowPalette);
    auto* card = new ZanCalmCard(20, QColor(255, 255, 255), QColor(0, 0, 0), 1,
                                 QColor(0, 0, 0, 60), &window);
    card->setGeometry(0, 0, 100, 80);
    auto* content = new QWidget(card);
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 255));
    content->setPalette(palette);
    // It spans -10 to 110 across and -10 to 90 down, so without clipping the corners read below
    // would be blue.
    content->setGeometry(-10, -10, 120, 100); // larger than the card
    window.show();
    const QImage image = grab(window);
    // The centre shows the content; the corners lie outside the rounded shape.
    EXPECT_EQ(image.pixelColor(50, 40), QColor(0, 0, 255));
    // With a corner radius of 20 the arc's centre is at (20, 20). The middle of pixel (1, 1) is
    // about 26 away from it, so the window's red must show. Pixel (98, 78) mirrors this at the
    // opposite corner.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(98, 78), QColor(255, 0, 0));
}

} // namespace
} // namespace rezuror
