// Applications coming and going on the test display, as the window manager lists them: a
// separate program whose window class is "zoom" launches, is activated, and is killed.
#include "platform/workspace/ProcessApplicationScan.h"
#include "platform/workspace/ProcessWorkspaceApplicationEvents.h"
#include "platform/workspace/X11Workspace.h"
#include "platform/workspace/X11WorkspaceApplicationEvents.h"

#include "../../delivery/paste_x11/TargetWindowProcess.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using platform::RunningApplication;
using namespace std::chrono_literals;

// One signal as the test saw it arrive. The kind is a label chosen when the handler is connected,
// since the signals carry just the application; with it, different signals can share one vector
// that keeps their order of arrival.
struct Recorded {
    QString kind;
    RunningApplication application;
};

// Matches kind and process together, because other well-known programs of the machine may start or
// end during a test and put their own events into the same vector. The count is cast to int so
// that it compares with plain literals.
int count(const std::vector<Recorded>& events, const QString& kind, qint64 pid)
{
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const Recorded& event) {
        return event.kind == kind && event.application.processIdentifier == pid;
    }));
}

// Asks the source for its present list instead of looking at recorded signals, so a test can check
// that the list and the signals agree about the same process.
bool runs(platform::WorkspaceApplicationEvents& source, qint64 pid)
{
    const auto running = source.runningApplications();
    return std::any_of(running.begin(), running.end(),
                       [&](const RunningApplication& application) { return application.processIdentifier == pid; });
}

TEST(X11WorkspaceApplicationEvents, AWindowedProgramLaunchesIsActivatedAndEndsWhenKilled)
{
    REZUROR_REQUIRE_DISPLAY();
    platform::X11WorkspaceApplicationEvents source(std::make_shared<platform::X11Workspace>());
    std::vector<Recorded> events;
    // Builds one handler per signal. The inner lambda lives on inside the connection after this
    // call has returned, so it copies kind, while events stays a reference to the vector that the
    // test reads.
    const auto record = [&](const QString& kind) {
        return [&events, kind](const RunningApplication& application) { events.push_back({kind, application}); };
    };
    QObject::connect(&source, &platform::WorkspaceApplicationEvents::applicationLaunched, record("launched"));
    QObject::connect(&source, &platform::WorkspaceApplicationEvents::applicationActivated, record("activated"));
    QObject::connect(&source, &platform::WorkspaceApplicationEvents::applicationTerminated, record("terminated"));
    // The handlers are connected before watching starts, so a signal sent from the first moment on
    // is recorded.
    source.startWatching();
    ASSERT_TRUE(source.isWatching());

    // Held by pointer so that the test can end the program halfway through with reset() and still
    // go on using the source.
    auto zoom = std::make_unique<test::TargetWindowProcess>(QStringLiteral("zoom"));
    ASSERT_TRUE(zoom->isReady());
    const qint64 pid = zoom->pid();
    // Waits for exactly one launch of this process. Two launches that arrived together would leave
    // the count at 2, and the wait would run into its limit and fail.
    ASSERT_TRUE(test::waitUntil([&] { return count(events, QStringLiteral("launched"), pid) == 1; }, 20s))
        << "no launch of the new program was reported";
    // Finds the earliest event of this process, whatever its kind. The result can be used without
    // comparing it to end(), because the wait above has already proved that such an event exists.
    const auto launched = std::find_if(events.begin(), events.end(),
                                       [&](const Recorded& event) { return event.application.processIdentifier == pid; });
    EXPECT_EQ(launched->application.applicationIdentifier(), QStringLiteral("zoom"));
    EXPECT_TRUE(runs(source, pid));

    // A second program takes the focus first, so that activating zoom afterwards is a real change
    // of the active window.
    test::TargetWindowProcess other(QStringLiteral("other-app"));
    ASSERT_TRUE(other.isReady());
    ASSERT_TRUE(other.activate());
    ASSERT_TRUE(zoom->activate());
    // At least one, not exactly one: zoom's window may also have become active when it first
    // opened, which would be recorded as an earlier activation.
    ASSERT_TRUE(test::waitUntil([&] { return count(events, QStringLiteral("activated"), pid) >= 1; }, 10s));
    EXPECT_EQ(count(events, QStringLiteral("launched"), pid), 1) << "an activation is not a second launch";

    zoom.reset(); // killed and reaped
    ASSERT_TRUE(test::waitUntil([&] { return count(events, QStringLiteral("terminated"), pid) == 1; }, 20s))
        << "the killed program was not reported as ended";
    // The end must show in three places: the recorded signal, the source's list, and the process
    // check, which does not go through the source. The other program must still be listed, so the
    // source cannot pass by dropping everything.
    EXPECT_FALSE(runs(source, pid));
    EXPECT_FALSE(platform::isProcessRunning(pid));
    EXPECT_TRUE(runs(source, other.pid()));
    // A program that runs still is never ended.
    test::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(count(events, QStringLiteral("terminated"), other.pid()), 0);

    source.stopWatching();
    EXPECT_FALSE(source.isWatching());
}

// A program that was there before the source is part of the running list but must not be
// announced, or whoever listens would take a long-running program for one that has just started.
TEST(X11WorkspaceApplicationEvents, WhatRunsBeforeWatchingStartsIsNotALaunch)
{
    REZUROR_REQUIRE_DISPLAY();
    test::TargetWindowProcess slack(QStringLiteral("slack"));
    ASSERT_TRUE(slack.isReady());
    platform::X11Workspace workspace;
    // The window manager has listed the window once it can be made active.
    ASSERT_TRUE(slack.activate());
    // Created after slack's window is known to be listed, so slack belongs to what the source
    // finds at its start.
    platform::X11WorkspaceApplicationEvents source(std::make_shared<platform::X11Workspace>());
    int launches = 0;
    QObject::connect(&source, &platform::WorkspaceApplicationEvents::applicationLaunched,
                     [&](const RunningApplication&) { ++launches; });
    source.startWatching();
    // The condition can never become true, so this is a plain wait of half a second in which a
    // wrong launch signal has time to arrive.
    test::waitUntil([] { return false; }, 500ms);
    // Counts launches of any program, not just slack's, so even an unrelated window reported as
    // new would fail here.
    EXPECT_EQ(launches, 0);
    EXPECT_TRUE(runs(source, slack.pid()));
}

// A call program playing from its tray has a process and no window: the X11 session still
// sees it start (once, though both the scan and any later window could tell) and end.
TEST(X11WorkspaceApplicationEvents, AWellKnownProgramWithoutAWindowLaunchesAndEnds)
{
    REZUROR_REQUIRE_DISPLAY();
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString sleeper = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleeper.isEmpty());
    // The copy runs under the file name zoom but does nothing except sleep, which gives a process
    // with a well-known name and no window.
    const QString zoomPath = QDir(bin.path()).filePath(QStringLiteral("zoom"));
    ASSERT_TRUE(QFile::copy(sleeper, zoomPath));

    // The short interval of 100 ms keeps the test quick and lets about five scans fit into the
    // half-second wait at its end.
    platform::X11WorkspaceApplicationEvents source(std::make_shared<platform::X11Workspace>(), {}, 100ms);
    std::vector<Recorded> events;
    const auto record = [&](const QString& kind) {
        return [&events, kind](const RunningApplication& application) { events.push_back({kind, application}); };
    };
    QObject::connect(&source, &platform::WorkspaceApplicationEvents::applicationLaunched, record("launched"));
    QObject::connect(&source, &platform::WorkspaceApplicationEvents::applicationTerminated, record("terminated"));
    source.startWatching();
    ASSERT_TRUE(source.isWatching());

    // The same program started for another display (a second seat's session) is not ours.
    const QString slackPath = QDir(bin.path()).filePath(QStringLiteral("slack"));
    ASSERT_TRUE(QFile::copy(sleeper, slackPath));
    QProcess elsewhere;
    QProcessEnvironment otherDisplay = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is copied, so DISPLAY is what sets this program apart from one
    // of the test's own session. No server has to answer at :4242, as sleep never opens a display.
    otherDisplay.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4242"));
    elsewhere.setProcessEnvironment(otherDisplay);
    elsewhere.setStandardInputFile(QProcess::nullDevice());
    elsewhere.start(slackPath, {QStringLiteral("600")});
    ASSERT_TRUE(elsewhere.waitForStarted(5000));
    // A failed ASSERT returns from the test at once. The guard runs on that way out too, so the
    // program does not sleep on for its 600 seconds, and it runs before the QProcess it refers to
    // is destroyed.
    const auto endElsewhere = qScopeGuard([&] {
        elsewhere.kill();
        elsewhere.waitForFinished(5000);
    });

    QProcess zoom;
    zoom.setStandardInputFile(QProcess::nullDevice());
    zoom.start(zoomPath, {QStringLiteral("600")});
    ASSERT_TRUE(zoom.waitForStarted(5000));
    const qint64 pid = zoom.processId();
    ASSERT_TRUE(test::waitUntil([&] { return count(events, QStringLiteral("launched"), pid) == 1; }, 20s))
        << "a program without a window was never seen";
    // The scan that saw zoom saw the other display's program, started before it.
    EXPECT_EQ(count(events, QStringLiteral("launched"), elsewhere.processId()), 0);
    // The list has to leave out the other display's program as well, not just the launch signal.
    EXPECT_FALSE(runs(source, elsewhere.processId()));
    const auto launched = std::find_if(events.begin(), events.end(),
                                       [&](const Recorded& event) { return event.application.processIdentifier == pid; });
    EXPECT_EQ(launched->application.applicationIdentifier(), QStringLiteral("zoom"));
    EXPECT_TRUE(runs(source, pid));

    zoom.kill();
    // Waiting here also reaps the child. A killed process that its parent has not yet collected
    // keeps its process id, and could still look present to a scan.
    ASSERT_TRUE(zoom.waitForFinished(5000));
    ASSERT_TRUE(test::waitUntil([&] { return count(events, QStringLiteral("terminated"), pid) == 1; }, 20s))
        << "its end was not reported";
    // Several later scans: neither a second launch nor a second end.
    test::waitUntil([] { return false; }, 500ms);
    EXPECT_EQ(count(events, QStringLiteral("launched"), pid), 1);
    EXPECT_EQ(count(events, QStringLiteral("terminated"), pid), 1);
    EXPECT_FALSE(runs(source, pid));
}

// Calls the scan directly, with no source and no signals. The entry is looked up by process id
// because the machine may be running a discord of its own.
TEST(ProcessApplicationScan, AWellKnownProgramWithoutAWindowIsFoundByItsName)
{
    REZUROR_REQUIRE_DISPLAY();
    test::TargetWindowProcess discord(QStringLiteral("discord"));
    ASSERT_TRUE(discord.isReady());
    const auto processes = platform::wellKnownRunningProcesses();
    const auto found = std::find_if(processes.begin(), processes.end(), [&](const RunningApplication& application) {
        return application.processIdentifier == discord.pid();
    });
    // Has to stop the test when nothing was found, since the next line reads through the iterator.
    ASSERT_NE(found, processes.end());
    EXPECT_EQ(found->applicationIdentifier(), QStringLiteral("discord"));
}

TEST(ProcessWorkspaceApplicationEvents, ASessionWithoutWindowsStillSeesProgramsStartAndEnd)
{
    REZUROR_REQUIRE_DISPLAY();
    // This source is given no workspace, just the scan interval, so launches and ends must be told
    // without the help of a window manager.
    platform::ProcessWorkspaceApplicationEvents source(100ms);
    std::vector<Recorded> events;
    QObject::connect(&source, &platform::WorkspaceApplicationEvents::applicationLaunched,
                     [&](const RunningApplication& application) { events.push_back({"launched", application}); });
    QObject::connect(&source, &platform::WorkspaceApplicationEvents::applicationTerminated,
                     [&](const RunningApplication& application) { events.push_back({"terminated", application}); });
    // Watching starts before webex does; a program already running would not count as launched.
    source.startWatching();
    auto webex = std::make_unique<test::TargetWindowProcess>(QStringLiteral("webex"));
    ASSERT_TRUE(webex->isReady());
    const qint64 pid = webex->pid();
    ASSERT_TRUE(test::waitUntil([&] { return count(events, QStringLiteral("launched"), pid) == 1; }, 10s));
    // Other well-known programs of the machine may start meanwhile: the event of this one.
    const auto launched = std::find_if(events.begin(), events.end(),
                                       [&](const Recorded& event) { return event.application.processIdentifier == pid; });
    EXPECT_EQ(launched->application.applicationIdentifier(), QStringLiteral("webex"));
    webex.reset();
    ASSERT_TRUE(test::waitUntil([&] { return count(events, QStringLiteral("terminated"), pid) == 1; }, 10s));
    // Checked again after the end, so that a second launch reported while the program was closing
    // would show.
    EXPECT_EQ(count(events, QStringLiteral("launched"), pid), 1);
}

} // namespace
} // namespace rezuror
