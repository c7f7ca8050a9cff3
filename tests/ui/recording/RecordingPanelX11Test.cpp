// The floating panel on a real X11 display: an override-redirect window that a drag moves
// and that snaps to the nearest anchor, while a plain click still reaches its buttons; and
// what its level tells the accessibility bridge.
#include "dictation/RecordingWindowSettingsStores.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/pasteboard/InMemoryPasteboard.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "ui/kit/ZanCalmAppearance.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/recording/FloatingStatusPanel.h"
#include "ui/recording/OverlayWaveformBarsView.h"
#include "ui/recording/RecordingWindowOverlayView.h"
#include "ui/recording/SystemRecordingWindowPresenter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QProcess>
#include <QScreen>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// Runs xdotool with the event loop turning, so that the panel sees what it does.
bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("xdotool"), arguments);
    const bool finished =
        test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10s);
    return finished && process.exitCode() == 0;
}

class RecordingPanelX11Test : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the xcb platform";
        presenter = std::make_unique<SystemRecordingWindowPresenter>(anchors, &pasteboard);
        presenter->setReduceMotion(true);
        presenter->setOnStopRequested([this] { ++stops; });
        presenter->present(RecordingWindowStyle::classic, RecordingWindowPhase::recording,
                           {true, 2, 0.3}, RecordingWindowContent::dictation(std::nullopt));
        ASSERT_TRUE(test::waitUntil([&] { return presenter->isVisible(); }, 5s));
        screen = QGuiApplication::primaryScreen()->availableGeometry();
    }

    void drag(QPoint from, QPoint to)
    {
        ASSERT_TRUE(
            xdotool({QStringLiteral("mousemove"), QString::number(from.x()),
                     QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")}));
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(from.x() + 15),
                             QString::number(from.y() + 15)}));
        ASSERT_TRUE(xdotool(
            {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())}));
        ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    }

    platform::InMemoryUserDefaults defaults;
    UserDefaultsRecordingWindowAnchorStore anchors{defaults};
    platform::InMemoryPasteboard pasteboard;
    std::unique_ptr<SystemRecordingWindowPresenter> presenter;
    QRect screen;
    int stops = 0;
};

TEST_F(RecordingPanelX11Test, DragSnapsToTheNearestAnchorAndSavesIt)
{
    FloatingStatusPanel* panel = presenter->panel();
    const QPoint topCentre((screen.width() - 700) / 2, 28);
    ASSERT_TRUE(test::waitUntil([&] { return panel->pos() == topCentre; }, 5s)) << panel->pos().x();
    const QPoint bottomRight(screen.width() - 700 - 28, screen.height() - 286 - 28);
    const QPoint grab = topCentre + QPoint(120, 40);
    // Dropped 20 right of and 60 above the bottom-right place: nearer it than the
    // three-quarter column's.
    drag(grab, grab + (bottomRight - topCentre) + QPoint(20, -60));
    ASSERT_TRUE(test::waitUntil([&] { return panel->pos() == bottomRight; }, 5s))
        << "at " << panel->pos().x() << "," << panel->pos().y();
    EXPECT_EQ(anchors.loadWindowAnchor(), (WindowAnchor{AnchorColumn::right, AnchorRow::bottom}));
    EXPECT_EQ(stops, 0) << "a drag pressed the control under it";

    // Still presenting: the panel stays at its new anchor.
    presenter->present(RecordingWindowStyle::classic, RecordingWindowPhase::recording,
                       {true, 3, 0.5}, RecordingWindowContent::dictation(std::nullopt));
    test::waitUntil([&] { return presenter->appliedPresentationCount() >= 2; }, 5s);
    EXPECT_EQ(panel->pos(), bottomRight);
}

TEST_F(RecordingPanelX11Test, AClickWithoutADragReachesTheStopButton)
{
    FloatingStatusPanel* panel = presenter->panel();
    const QPoint topCentre((screen.width() - 700) / 2, 28);
    ASSERT_TRUE(test::waitUntil([&] { return panel->pos() == topCentre; }, 5s));
    QAbstractButton* stop = nullptr;
    for (auto* button : panel->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Stop"))
            stop = button;
    ASSERT_TRUE(stop);
    const QPoint centre = stop->mapToGlobal(stop->rect().center());
    // A wobble of 2 px stays a click.
    ASSERT_TRUE(
        xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                 QString::number(centre.y()), QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(centre.x() + 2),
                         QString::number(centre.y())}));
    EXPECT_EQ(stops, 0) << "the press reached the button before its release";
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(test::waitUntil([&] { return stops == 1; }, 5s));
    EXPECT_EQ(panel->pos(), topCentre);
    EXPECT_EQ(defaults.keys(), QStringList()) << "a click saved an anchor";
}

// The desktop's look as it was, whatever a test changed of it.
struct DesktopLookRestorer {
    const QFont font = QApplication::font();
    ~DesktopLookRestorer()
    {
        QApplication::setFont(font);
        ZanCalmAppearance::shared().setScheme(ZanCalmAppearance::Scheme::light);
    }
};

// The colour the shown view's card is filled with, just inside its top edge, as drawn.
QRgb cardColour(const SystemRecordingWindowPresenter& presenter)
{
    QWidget* view = presenter.overlayView()->currentView();
    if (!view || !view->isVisible())
        return 0;
    const QImage shot = view->grab().toImage();
    return shot.pixel(shot.width() / 2, 5);
}

QLabel* labelShowing(const SystemRecordingWindowPresenter& presenter, const QString& text)
{
    QWidget* view = presenter.overlayView()->currentView();
    for (QLabel* label : view ? view->findChildren<QLabel*>() : QList<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// The shown view's level bars and the room around its content.
QSize shownBarsSize(const SystemRecordingWindowPresenter& presenter)
{
    const QWidget* view = presenter.overlayView()->currentView();
    const auto* bars = view ? view->findChild<OverlayWaveformBarsView*>() : nullptr;
    return bars ? bars->size() : QSize();
}

QMargins shownViewMargins(const SystemRecordingWindowPresenter& presenter)
{
    const QWidget* view = presenter.overlayView()->currentView();
    return view && view->layout() ? view->layout()->contentsMargins() : QMargins(-1, -1, -1, -1);
}

// The panel on screen follows the desktop at once, with the accessibility bridge on: a dark
// preference draws it in the dark palette, and a desktop font a quarter larger sets its text
// a quarter larger in a panel grown by as much. The view it showed goes after the change,
// never during it.
TEST_F(RecordingPanelX11Test, TheShownPanelFollowsTheColourSchemeAndTheDesktopFont)
{
    const DesktopLookRestorer restorer;
    FloatingStatusPanel* panel = presenter->panel();
    ASSERT_TRUE(test::waitUntil([&] { return panel->size() == QSize(700, 286); }, 5s));
    ASSERT_TRUE(
        test::waitUntil([&] { return labelShowing(*presenter, QStringLiteral("Listening")); }, 5s));
    EXPECT_EQ(labelShowing(*presenter, QStringLiteral("Listening"))->font().pixelSize(), 18);
    EXPECT_EQ(cardColour(*presenter), ZanCalmDesign::Palette::surface().rgb());
    const QPointer<QWidget> lightView = presenter->overlayView()->currentView();

    ZanCalmAppearance::shared().setScheme(ZanCalmAppearance::Scheme::dark);
    EXPECT_TRUE(lightView && !lightView->isVisible()) << "the light view still shows";
    EXPECT_TRUE(test::waitUntil([&] { return lightView.isNull(); }, 5s))
        << "the light view was never deleted";
    ASSERT_LT(ZanCalmDesign::Palette::surface().lightnessF(), 0.5);
    const QRgb dark = ZanCalmDesign::Palette::surface().rgb();
    EXPECT_TRUE(test::waitUntil([&] { return cardColour(*presenter) == dark; }, 5s))
        << "the card is " << QColor(cardColour(*presenter)).name().toStdString();
    EXPECT_TRUE(panel->isVisible());

    EXPECT_EQ(shownBarsSize(*presenter), QSize(190, 36));
    EXPECT_EQ(shownViewMargins(*presenter), QMargins(18, 16, 18, 16));

    QFont larger = restorer.font;
    larger.setPointSizeF(restorer.font.pointSizeF() * 1.25);
    QApplication::setFont(larger);
    EXPECT_TRUE(test::waitUntil([&] { return panel->size() == QSize(875, 358); }, 5s))
        << panel->width() << "x" << panel->height();
    const QLabel* title = labelShowing(*presenter, QStringLiteral("Listening"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font().pixelSize(), 23);
    EXPECT_EQ(title->font().family(), larger.family());
    // The room around the elements and their fixed sizes grow with the texts.
    EXPECT_EQ(shownBarsSize(*presenter), QSize(238, 45));
    EXPECT_EQ(shownViewMargins(*presenter), QMargins(23, 20, 23, 20));
    EXPECT_EQ(cardColour(*presenter), dark) << "the font change lost the dark palette";
    // The panel keeps its anchor, centred at the top (to the pixel the halving rounds to).
    EXPECT_TRUE(test::waitUntil(
        [&] { return std::abs(panel->x() - (screen.width() - 875) / 2) <= 1 && panel->y() == 28; },
        5s))
        << panel->pos().x() << "," << panel->pos().y();
}

// A screen reader hears the level as a whole percentage: each change of it is a message on
// the accessibility bus, and the level moves with every buffer.
TEST(OverlayWaveformBarsViewTest, ScreenReadersHearOfWholePercentagesOnly)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the xcb platform and its accessibility bridge";
    // The toolkit hands events on only while its bridge is on (the test's environment turns
    // it on once the bridge has found the accessibility bus); the handler below catches them
    // before the bridge.
    ASSERT_TRUE(test::waitUntil([] { return QAccessible::isActive(); }, 10s))
        << "the accessibility bridge is off";
    static QList<double> announced;
    announced.clear();
    const QAccessible::UpdateHandler previous =
        QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            if (event->type() == QAccessible::ValueChanged)
                announced << static_cast<QAccessibleValueChangeEvent*>(event)->value().toDouble();
        });
    OverlayWaveformBarsView bars(18, Qt::black, Qt::gray);
    for (const double level : {0.401, 0.402, 0.404, 0.41, 0.414, 0.2})
        bars.setLevel(level);
    QAccessible::installUpdateHandler(previous);
    EXPECT_EQ(announced, (QList<double>{40, 41, 20}));
    EXPECT_EQ(bars.accessibleValueText(), QStringLiteral("20%"));
}

} // namespace
} // namespace rezuror
