// The meeting window in the real program: a meeting started from the tray opens the window
// by itself; the window is found by its title at its size, shows the live transcript,
// closing it is told by the tray's meeting-window item, and a window the user moved opens
// at the same place after the program was restarted.
#include "../app/FakeStatusNotifierWatcher.h"
#include "e2e/AccessibleControls.h"
#include "e2e/ClientWindows.h"
#include "e2e/EndToEndSession.h"
#include "support/EventLoopWait.h"
#include "support/SpeechSamples.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::EndToEndSession;

// The program's viewable window titled "Meeting".
std::optional<xcb_window_t> meetingWindowOf(test::ClientWindows& windows, qint64 pid)
{
    for (const xcb_window_t window : windows.of(pid))
        if (windows.isViewable(window) && windows.title(window) == QStringLiteral("Meeting"))
            return window;
    return std::nullopt;
}

// Moves a window as the user's drag does: the window manager places the frame.
bool moveWindow(xcb_window_t window, int x, int y)
{
    QProcess xdotool;
    xdotool.setStandardInputFile(QProcess::nullDevice());
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QString::number(window),
                                              QString::number(x), QString::number(y)});
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

TEST(MeetingWindowEndToEndTest,
     TheMeetingWindowOpensAtItsSizeFollowsTheTrayAndKeepsItsPlaceAcrossARestart)
{
    REZUROR_REQUIRE_DISPLAY();
    REZUROR_REQUIRE_MICROPHONE();
    REZUROR_REQUIRE_PULSE();
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_SECRET_SERVICE();
    REZUROR_REQUIRE_ATSPI();
    test::FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.publish()) << "another tray watcher owns the name";
    EndToEndSession::Options options;
    options.modelPath = test::cachedTestWhisperModelPath();
    ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
    auto opened = EndToEndSession::open(options);
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    auto& session = **opened;
    const auto pid = [&] {
        return session.program().processIdentifier();
    };
    const auto trayOffers = [&](const QString& label) {
        for (const auto& item : watcher.menuOf(pid()))
            if (item.label == label && item.enabled)
                return true;
        return false;
    };
    const auto clickTray = [&](const QString& label) {
        return test::waitUntil([&] { return trayOffers(label); }, 60s) &&
               watcher.clickMenuItem(pid(), label);
    };
    test::ClientWindows windows;

    // Nothing stored: the window opens with the meeting.
    ASSERT_FALSE(meetingWindowOf(windows, pid()));
    ASSERT_TRUE(clickTray(QStringLiteral("Start Meeting Recording")))
        << "the tray offers no meeting start";
    ASSERT_TRUE(test::waitUntil([&] { return meetingWindowOf(windows, pid()).has_value(); }, 30s))
        << "no meeting window:\n"
        << session.program().errorOutput().toStdString();
    const xcb_window_t window = *meetingWindowOf(windows, pid());
    EXPECT_EQ(windows.geometry(window).size(), QSize(980, 640));
    EXPECT_TRUE(
        test::waitUntil([&] { return trayOffers(QStringLiteral("Hide Meeting Window")); }, 10s));

    // The user's words reach the window's transcript.
    const auto speech = test::speechSamples(QStringLiteral("Please send me the slides"),
                                            test::MicrophoneFormat::sampleRate);
    ASSERT_TRUE(speech);
    session.microphone().feedSamples(*speech);
    test::AccessibleControls controls(pid());
    EXPECT_TRUE(test::waitUntil(
        [&] { return controls.shows(QRegularExpression(QStringLiteral("^You \\d+:\\d\\d: \\S"))); },
        90s))
        << "no transcript row in the window:\n"
        << controls.describe().join(QLatin1Char('\n')).toStdString();

    // Moved by the user, the window keeps its new place in the settings. The frame of its
    // first placement is saved first; the move changes it.
    const QString frameKey = QStringLiteral("rezuror.meeting.window.frame");
    ASSERT_TRUE(
        test::waitUntil([&] { return test::RezurorUnderTest::setting(frameKey).isValid(); }, 10s))
        << "the first frame was not saved";
    EndToEndSession::pump(1s);
    const QVariant firstFrame = test::RezurorUnderTest::setting(frameKey);
    const QRect placed = windows.geometry(window);
    ASSERT_TRUE(moveWindow(window, placed.x() + 240, std::max(0, placed.y() - 180)));
    ASSERT_TRUE(test::waitUntil(
        [&] { return windows.geometry(window).topLeft() != placed.topLeft(); }, 10s))
        << "the window manager did not move the window";
    ASSERT_TRUE(test::waitUntil(
        [&] { return test::RezurorUnderTest::setting(frameKey) != firstFrame; }, 10s))
        << "the moved frame was not saved";
    EndToEndSession::pump(1s);
    const QRect moved = windows.geometry(window);
    EXPECT_EQ(moved.size(), QSize(980, 640));

    // The close button hides the window, and the tray's item says so.
    windows.requestClose(window);
    EXPECT_TRUE(test::waitUntil([&] { return !windows.isViewable(window); }, 10s));
    EXPECT_TRUE(
        test::waitUntil([&] { return trayOffers(QStringLiteral("Show Meeting Window")); }, 10s))
        << "closing the window clears the coordinator's flag";
    ASSERT_TRUE(clickTray(QStringLiteral("Stop Meeting Recording")));
    ASSERT_TRUE(test::waitUntil(
        [&] { return trayOffers(QStringLiteral("Start Meeting Recording")); }, 180s))
        << "the meeting did not end:\n"
        << session.program().errorOutput().toStdString();

    // After a restart the next meeting's window opens where the user left it.
    const auto restarted = session.restartProgram();
    ASSERT_TRUE(restarted.has_value()) << restarted.error().toStdString();
    ASSERT_TRUE(clickTray(QStringLiteral("Start Meeting Recording")));
    ASSERT_TRUE(test::waitUntil([&] { return meetingWindowOf(windows, pid()).has_value(); }, 30s))
        << "no meeting window after the restart:\n"
        << session.program().errorOutput().toStdString();
    const xcb_window_t reopened = *meetingWindowOf(windows, pid());
    EXPECT_TRUE(test::waitUntil([&] { return windows.geometry(reopened) == moved; }, 10s))
        << "reopened at " << windows.geometry(reopened).x() << "," << windows.geometry(reopened).y()
        << " " << windows.geometry(reopened).width() << "x" << windows.geometry(reopened).height()
        << ", left at " << moved.x() << "," << moved.y();

    // The window's own Stop ends the meeting.
    test::AccessibleControls restartedControls(pid());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return restartedControls.press(QRegularExpression(QStringLiteral("^Stop recording$")))
                .has_value();
        },
        30s))
        << restartedControls.describe().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] { return trayOffers(QStringLiteral("Start Meeting Recording")); }, 180s))
        << "the window's Stop did not end the meeting:\n"
        << session.program().errorOutput().toStdString();
    EXPECT_TRUE(session.program().quit().has_value());
}

} // namespace
} // namespace rezuror
