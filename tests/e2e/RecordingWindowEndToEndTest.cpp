// The floating recording window in the real program on the test desktop: shown where and as
// large as it should be while a dictation records, never taking the focus from the field the
// user dictates into, readable and operable through the accessibility bus, and dragged to
// another anchor that is saved at once. The tray menu the desktop draws tells the same
// recording's clock and level.
#include "../app/FakeStatusNotifierWatcher.h"
#include "dictation/RecordingWindowSettingsStores.h"
#include "e2e/AccessibleControls.h"
#include "e2e/ClientWindows.h"
#include "e2e/EndToEndSession.h"
#include "e2e/PictureLightness.h"
#include "support/PortalStandIn.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <optional>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::EndToEndSession;
using test::RezurorUnderTest;

const QString windowSpokenWords = QStringLiteral("hello world, this is a test");
const QRegularExpression recordingName(
    QStringLiteral("^Recording window, recording in progress, elapsed \\d\\d:\\d\\d$"));
const QRegularExpression levelName(QStringLiteral("^Microphone level$"));

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10s)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What xwininfo says of a window.
struct WindowInfo {
    QString id;
    QRect geometry;
    bool viewable = false;
    bool overrideRedirect = false;
};

std::optional<WindowInfo> windowInfo(const QString& id)
{
    const QString text = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    auto number = [&](const char* label) -> std::optional<int> {
        const QRegularExpression pattern(
            QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label)));
        const auto match = pattern.match(text);
        if (!match.hasMatch())
            return std::nullopt;
        return match.captured(1).toInt();
    };
    const auto x = number("Absolute upper-left X");
    const auto y = number("Absolute upper-left Y");
    const auto width = number("Width");
    const auto height = number("Height");
    if (!x || !y || !width || !height)
        return std::nullopt;
    return WindowInfo{id, QRect(*x, *y, *width, *height),
                      text.contains(QStringLiteral("IsViewable")),
                      text.contains(QStringLiteral("Override Redirect State: yes"))};
}

// The program's recording panel: its viewable override-redirect window.
std::optional<WindowInfo> shownPanel(qint64 pid)
{
    const QStringList ids =
        run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const auto info = windowInfo(id.trimmed());
        if (info && info->viewable && info->overrideRedirect)
            return info;
    }
    return std::nullopt;
}

// The window manager's active window, as the root window's property names it.
QString activeWindow()
{
    const auto match =
        QRegularExpression(QStringLiteral("window id # (0x[0-9a-f]+)"))
            .match(run(QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}));
    return match.hasMatch() ? match.captured(1) : QString();
}

// Presses the first button at `grab`, moves past the drag threshold and on to `drop`, and
// lets go there, as a user drags with the mouse.
void dragWithThePointer(QPoint grab, QPoint drop)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(grab.x()), QString::number(grab.y()),
         QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
         QString::number(grab.x() + 20), QString::number(grab.y() + 20),
         QStringLiteral("mousemove"), QString::number(drop.x()), QString::number(drop.y()),
         QStringLiteral("mouseup"), QStringLiteral("1")});
}

QSize screenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

class RecordingWindowEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
    }

    void open(DictationRecordingMode mode)
    {
        EndToEndSession::Options options;
        options.recordingMode = mode;
        options.modelPath = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
        auto opened = EndToEndSession::open(options);
        ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
        session = std::move(*opened);
    }

    std::optional<WindowInfo> waitForPanel(QRect expected)
    {
        std::optional<WindowInfo> panel;
        test::waitUntil(
            [&] {
                panel = shownPanel(session->program().processIdentifier());
                return panel && panel->geometry == expected;
            },
            20s);
        return panel;
    }

    void TearDown() override
    {
        if (session) {
            session->releaseShortcut();
            if (HasFailure())
                std::fprintf(stderr, "--- rezuror output ---\n%s\n",
                             session->program().errorOutput().constData());
            auto quit = session->program().quit();
            EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
        }
        session.reset();
    }

    // The desktop's tray, for the cases that publish it; it outlives the program's quit.
    test::FakeStatusNotifierWatcher watcher;
    std::unique_ptr<EndToEndSession> session;
};

TEST_F(RecordingWindowEndToEndTest, PanelShowsWhileRecordingWithoutTakingTheFocusAndItsStopDelivers)
{
    open(DictationRecordingMode::toggle);
    ASSERT_TRUE(session);
    const QString target = activeWindow();
    ASSERT_FALSE(target.isEmpty());
    const std::size_t historyBefore = RezurorUnderTest::transcriptionHistory().size();

    ASSERT_TRUE(session->startSpeaking(windowSpokenWords).has_value());
    // Top centre of the screen, 28 below its top edge, 700 × 286, above every window.
    const QSize screen = screenSize();
    const QRect expected((screen.width() - 700) / 2, 28, 700, 286);
    const auto panel = waitForPanel(expected);
    ASSERT_TRUE(panel) << "no recording panel on screen";
    EXPECT_EQ(panel->geometry, expected);
    EXPECT_TRUE(panel->overrideRedirect);
    EXPECT_EQ(activeWindow().toStdString(), target.toStdString()) << "the panel took the focus";

    AccessibleControls controls(session->program().processIdentifier());
    ASSERT_TRUE(
        test::waitUntil([&] { return controls.nameMatching(recordingName).has_value(); }, 15s))
        << controls.describe().join(QLatin1Char('\n')).toStdString();
    const auto level = controls.currentValue(levelName);
    ASSERT_TRUE(level) << "no level element with a value";
    EXPECT_GE(*level, 0);
    EXPECT_LE(*level, 100);

    // The panel's own Stop, pressed as a screen reader presses it.
    auto stopped = controls.press(QRegularExpression(QStringLiteral("^Stop$")));
    ASSERT_TRUE(stopped.has_value()) << stopped.error().toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] { return !session->target().fieldText(QStringLiteral("line")).isEmpty(); }, 120s))
        << "the stop did not deliver the text into the field";
    ASSERT_TRUE(session->waitForResult(historyBefore).has_value());
    const QString delivered = RezurorUnderTest::transcriptionHistory().back().cleanedTranscript;
    EXPECT_EQ(session->target().fieldText(QStringLiteral("line")).toStdString(),
              delivered.toStdString());
    EXPECT_EQ(activeWindow().toStdString(), target.toStdString());

    // The result shows in the panel, from 286 to 392 high.
    const auto resultName =
        QRegularExpression(QStringLiteral("^Recording window, transcription complete: "));
    EXPECT_TRUE(test::waitUntil([&] { return controls.nameMatching(resultName).has_value(); }, 15s))
        << controls.describe().join(QLatin1Char('\n')).toStdString();
    const auto result = shownPanel(session->program().processIdentifier());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->geometry.width(), 700);
    EXPECT_GE(result->geometry.height(), 286);
    EXPECT_LE(result->geometry.height(), 392);
}

// The desktop goes dark through the Settings portal while the panel shows a recording: the
// panel is drawn in dark colours at once, in the same place, and its Stop still ends the
// recording and delivers.
TEST_F(RecordingWindowEndToEndTest, TheShownPanelFollowsTheDesktopsLightOrDarkPreference)
{
    REZUROR_REQUIRE_DESKTOP_PORTAL();
    test::PortalStandIn desktop;
    // The preference is the test desktop's: it goes back to none whatever the case's end.
    struct NoPreferenceAfterwards {
        test::PortalStandIn& desktop;
        ~NoPreferenceAfterwards() { desktop.reset(); }
    } noPreferenceAfterwards{desktop};
    open(DictationRecordingMode::toggle);
    ASSERT_TRUE(session);
    const std::size_t historyBefore = RezurorUnderTest::transcriptionHistory().size();

    ASSERT_TRUE(session->startSpeaking(windowSpokenWords).has_value());
    const QSize screen = screenSize();
    const QRect topCentre((screen.width() - 700) / 2, 28, 700, 286);
    ASSERT_TRUE(waitForPanel(topCentre)) << "no recording panel on screen";

    // The panel's share of dark pixels, once the screen shows the look asked for.
    test::ClientWindows windows;
    double darkShare = -1;
    const auto drawnDark = [&](bool dark) {
        return test::waitUntil(
            [&] {
                darkShare = test::shareOfDarkPixels(windows.screenArea(topCentre));
                return dark ? darkShare > 0.6 : darkShare >= 0 && darkShare < 0.25;
            },
            60s);
    };
    ASSERT_TRUE(drawnDark(false)) << "dark share " << darkShare << " with no preference";

    desktop.setColorScheme(1);
    EXPECT_TRUE(drawnDark(true)) << "dark share " << darkShare << " after the desktop went dark";
    EXPECT_TRUE(waitForPanel(topCentre)) << "the panel left its place";

    AccessibleControls controls(session->program().processIdentifier());
    ASSERT_TRUE(
        test::waitUntil([&] { return controls.nameMatching(recordingName).has_value(); }, 30s))
        << controls.describe().join(QLatin1Char('\n')).toStdString();
    const auto stopped = controls.press(QRegularExpression(QStringLiteral("^Stop$")));
    ASSERT_TRUE(stopped.has_value()) << stopped.error().toStdString();
    ASSERT_TRUE(session->waitForResult(historyBefore).has_value());
    EXPECT_TRUE(test::waitUntil(
        [&] { return !session->target().fieldText(QStringLiteral("line")).isEmpty(); }, 120s))
        << "the stop did not deliver the text into the field";
}

TEST_F(RecordingWindowEndToEndTest,
       DraggedPanelSnapsToTheNearestAnchorAndTheNextLaunchPlacesItThere)
{
    open(DictationRecordingMode::pushToHold);
    ASSERT_TRUE(session);
    const QSize screen = screenSize();
    const QRect topCentre((screen.width() - 700) / 2, 28, 700, 286);
    const QRect bottomRight(screen.width() - 700 - 28, screen.height() - 286 - 28, 700, 286);
    const std::size_t historyBefore = RezurorUnderTest::transcriptionHistory().size();
    const QString target = activeWindow();

    ASSERT_TRUE(session->startSpeaking(windowSpokenWords).has_value());
    ASSERT_TRUE(waitForPanel(topCentre)) << "no panel at the top centre";

    // Grab the panel's header and drop it well to the lower right, nearer the bottom-right
    // anchor than any other.
    const QPoint grab = topCentre.topLeft() + QPoint(100, 40);
    const QPoint drop = bottomRight.topLeft() + QPoint(100, 40) + QPoint(20, -60);
    dragWithThePointer(grab, drop);
    const auto snapped = waitForPanel(bottomRight);
    ASSERT_TRUE(snapped);
    EXPECT_EQ(snapped->geometry, bottomRight)
        << "the panel did not snap to the bottom-right anchor";
    EXPECT_EQ(activeWindow().toStdString(), target.toStdString())
        << "dragging the panel took the focus";
    std::optional<WindowAnchor> stored;
    test::waitUntil(
        [&] {
            stored = WindowAnchor::fromJSON(
                RezurorUnderTest::setting(
                    QLatin1String(UserDefaultsRecordingWindowAnchorStore::key))
                    .toByteArray());
            return stored.has_value();
        },
        10s);
    ASSERT_TRUE(stored) << "no anchor saved";
    EXPECT_EQ(*stored, (WindowAnchor{AnchorColumn::right, AnchorRow::bottom}));

    session->releaseShortcut();
    ASSERT_TRUE(session->waitForResult(historyBefore).has_value());
    EXPECT_TRUE(test::waitUntil(
        [&] { return !session->target().fieldText(QStringLiteral("line")).isEmpty(); }, 30s))
        << "the text did not land in the field after the drag";

    // A new start of the program presents the panel at the anchor it was dragged to.
    auto restarted = session->restartProgram();
    ASSERT_TRUE(restarted.has_value()) << restarted.error().toStdString();
    ASSERT_TRUE(session->startSpeaking(windowSpokenWords).has_value());
    const auto again = waitForPanel(bottomRight);
    ASSERT_TRUE(again) << "the restarted program did not present the panel";
    EXPECT_EQ(again->geometry, bottomRight) << "the next launch forgot the anchor";
    session->releaseShortcut();
}

// A desktop that draws the tray menu itself gets only its items' texts: the recording
// block is there as its clock and its level, both moving while the user speaks.
TEST_F(RecordingWindowEndToEndTest, TrayMenuTheDesktopDrawsTellsTheRecordingsClockAndLevel)
{
    ASSERT_TRUE(watcher.publish()) << "another tray watcher owns the name";
    open(DictationRecordingMode::toggle);
    ASSERT_TRUE(session);
    const qint64 pid = session->program().processIdentifier();
    ASSERT_TRUE(test::waitUntil([&] { return !watcher.menuOf(pid).empty(); }, 20s))
        << "the program exported no tray menu";
    const std::size_t historyBefore = RezurorUnderTest::transcriptionHistory().size();

    const QRegularExpression clockRow(QStringLiteral("^Recording (\\d\\d):(\\d\\d)$"));
    const QRegularExpression levelRow(QStringLiteral("^Microphone level (\\d+)%$"));
    // The clock's seconds and the level's percentages the menu showed.
    auto shownRows = [&](std::optional<int>& seconds, std::optional<int>& percent) {
        seconds.reset();
        percent.reset();
        for (const auto& item : watcher.menuOf(pid)) {
            if (const auto clock = clockRow.match(item.label); clock.hasMatch())
                seconds = clock.captured(1).toInt() * 60 + clock.captured(2).toInt();
            if (const auto level = levelRow.match(item.label); level.hasMatch())
                percent = level.captured(1).toInt();
        }
        return seconds.has_value() && percent.has_value();
    };
    std::optional<int> seconds;
    std::optional<int> percent;
    EXPECT_FALSE(shownRows(seconds, percent)) << "recording rows before a recording";

    ASSERT_TRUE(session->startSpeaking(windowSpokenWords).has_value());
    ASSERT_TRUE(test::waitUntil([&] { return shownRows(seconds, percent); }, 15s))
        << "no clock and level rows while recording";
    const int firstSeconds = *seconds;
    EXPECT_LE(*percent, 100);
    // More words while the menu is watched: they move the level off zero, and the clock
    // runs on.
    ASSERT_TRUE(session->microphone()
                    .feedSpeech(windowSpokenWords + QStringLiteral(", ") + windowSpokenWords)
                    .has_value());
    bool heardSomething = *percent > 0;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            if (!shownRows(seconds, percent))
                return false;
            heardSomething = heardSomething || *percent > 0;
            return *seconds > firstSeconds && heardSomething;
        },
        20s))
        << "the clock stayed at " << firstSeconds << " s or the level at 0%";

    // Stop from the tray, as the desktop's panel clicks it: the text lands and the rows go.
    ASSERT_TRUE(watcher.clickMenuItem(pid, QStringLiteral("Stop Dictation")));
    ASSERT_TRUE(session->waitForResult(historyBefore).has_value());
    EXPECT_TRUE(test::waitUntil(
        [&] { return !session->target().fieldText(QStringLiteral("line")).isEmpty(); }, 30s))
        << "the tray's stop did not deliver the text into the field";
    EXPECT_TRUE(test::waitUntil([&] { return !shownRows(seconds, percent); }, 15s))
        << "the recording rows stayed after the stop";
}

// Quitting while the dictation after a drag is still being transcribed used to be seen to
// hang once.
TEST_F(RecordingWindowEndToEndTest, QuitWhileTranscribingAfterADragEndsTheProgram)
{
    open(DictationRecordingMode::pushToHold);
    ASSERT_TRUE(session);
    const QSize screen = screenSize();
    const QRect topCentre((screen.width() - 700) / 2, 28, 700, 286);
    const QRect bottomRight(screen.width() - 700 - 28, screen.height() - 286 - 28, 700, 286);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(session->startSpeaking(windowSpokenWords).has_value());
        const QRect from = round % 2 == 0 ? topCentre : bottomRight;
        const QRect to = round % 2 == 0 ? bottomRight : topCentre;
        const auto shown = waitForPanel(from);
        ASSERT_TRUE(shown) << "round " << round;
        ASSERT_EQ(shown->geometry, from) << "round " << round;
        const QPoint grab = from.topLeft() + QPoint(100, 40);
        const QPoint drop = to.topLeft() + QPoint(100, 40) + QPoint(20, 20);
        dragWithThePointer(grab, drop);
        const auto dropped = waitForPanel(to);
        ASSERT_TRUE(dropped) << "round " << round;
        ASSERT_EQ(dropped->geometry, to) << "round " << round;
        session->releaseShortcut();
        // Straight away, while the words are transcribed; the next start shows the panel
        // where it was dropped.
        auto restarted = session->restartProgram();
        ASSERT_TRUE(restarted.has_value())
            << "round " << round << ": " << restarted.error().toStdString();
    }
}

} // namespace
} // namespace rezuror
