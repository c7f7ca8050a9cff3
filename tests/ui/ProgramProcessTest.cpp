#include "../app/FakeStatusNotifierWatcher.h"
#include "app/X11GlobalHotkeyRegistrar.h"
#include "app/DictationHotkey.h"
#include "e2e/AccessibleControls.h"
#include "e2e/ClientWindows.h"
#include "platform/hotkeys/X11GlobalHotKeys.h"
#include "support/LocalNotificationServer.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace rezuror {
namespace {

using MenuItem = test::FakeStatusNotifierWatcher::MenuItem;

bool hasViewableWindowOf(qint64 pid)
{
    return test::ClientWindows().hasViewableWindowOf(pid);
}

// The kernel's name of the process (what ps, pgrep and killall go by).
QByteArray processName(qint64 pid)
{
    QFile command(QStringLiteral("/proc/%1/comm").arg(pid));
    return command.open(QIODevice::ReadOnly) ? command.readAll().trimmed() : QByteArray();
}

// How often each of the process's threads was put back on a processor (its context switches),
// by the thread's name and id: each is a wake-up of that thread.
using ThreadWakeUps = QMap<QString, qint64>;

ThreadWakeUps wakeUpsByThreadOf(qint64 pid)
{
    ThreadWakeUps wakeUps;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        QString name;
        qint64 switches = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:") ||
                     line.startsWith("nonvoluntary_ctxt_switches:"))
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        wakeUps.insert(name + QLatin1Char('/') + task, switches);
    }
    return wakeUps;
}

qint64 totalOf(const ThreadWakeUps& wakeUps)
{
    qint64 total = 0;
    for (const qint64 switches : wakeUps)
        total += switches;
    return total;
}

// The threads woken between two readings and how often, "qt-main/412 3, QDBusConnection/415 1";
// a thread that started in between counts from nothing.
QString wokenBetween(const ThreadWakeUps& before, const ThreadWakeUps& after)
{
    QStringList woken;
    for (auto thread = after.cbegin(); thread != after.cend(); ++thread) {
        const qint64 count = thread.value() - before.value(thread.key(), 0);
        if (count > 0)
            woken << QStringLiteral("%1 %2").arg(thread.key()).arg(count);
    }
    return woken.join(QStringLiteral(", "));
}

bool waitFor(const std::function<bool()>& condition, int milliseconds = 15000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// An XEmbed system tray on the display, on a connection of the test's own: it takes the
// screen's _NET_SYSTEM_TRAY selection, announces itself to the display's clients as the
// selection's MANAGER, and reads the dock requests that icons send it. It leaves when it goes.
class XEmbedTrayManager {
public:
    XEmbedTrayManager() : connection_(xcb_connect(nullptr, &screenNumber_)) {}
    ~XEmbedTrayManager()
    {
        if (window_ != XCB_WINDOW_NONE)
            xcb_destroy_window(connection_, window_);
        xcb_disconnect(connection_);
    }
    XEmbedTrayManager(const XEmbedTrayManager&) = delete;
    XEmbedTrayManager& operator=(const XEmbedTrayManager&) = delete;

    bool start()
    {
        if (xcb_connection_has_error(connection_))
            return false;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int index = 0; index < screenNumber_; ++index)
            xcb_screen_next(&screens);
        const xcb_screen_t* screen = screens.data;
        selection_ = atom("_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber_));
        opcode_ = atom("_NET_SYSTEM_TRAY_OPCODE");
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(connection_, window_, selection_, XCB_CURRENT_TIME);
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
            xcb_get_selection_owner_reply(connection_,
                                          xcb_get_selection_owner(connection_, selection_),
                                          nullptr),
            &free);
        if (!owner || owner->owner != window_)
            return false;
        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = screen->root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection_;
        manager.data.data32[2] = window_;
        xcb_send_event(connection_, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&manager));
        xcb_flush(connection_);
        return true;
    }

    bool receivedTaskbarRequest()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                // Opcode 0 of the tray's messages: SYSTEM_TRAY_REQUEST_DOCK.
                if (message->type == opcode_ && message->data.data32[1] == 0)
                    docked_ = true;
            }
            free(event);
        }
        return docked_;
    }

private:
    xcb_atom_t atom(const QByteArray& name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(connection_,
                                  xcb_intern_atom(connection_, 0,
                                                  static_cast<uint16_t>(name.size()),
                                                  name.constData()),
                                  nullptr),
            &free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    int screenNumber_ = 0;
    xcb_connection_t* connection_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t opcode_ = XCB_ATOM_NONE;
    bool docked_ = false;
};

// The built program in a home of its own: addresses given to a later launch reach the
// running one.
class ProgramProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        for (QProcess* process : {&first, &second}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
    }

    void start(QProcess& process, const QStringList& arguments,
               const QMap<QString, QString>& extraEnvironment = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The program chooses how the engine's threads wait unless the user did.
        environment.remove("OMP_WAIT_POLICY");
        environment.remove("GOMP_SPINCOUNT");
        for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it)
            environment.insert(it.key(), it.value());
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("REZUROR_KEYCHAIN_CHANNEL");
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(REZUROR_BINARY), arguments);
        ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
    }

    bool listening() const
    {
        QDirIterator it(runtime.path(), {QStringLiteral("*.instance")}, QDir::System | QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext();
    }

    // Clicks a tray menu entry the way the desktop's panel does.
    bool clickTrayEntry(const QProcess& process, const QString& label) const
    {
        return watcher.clickMenuItem(process.processId(), label);
    }

    // The entries of the tray menu the program exports over the bus, or none yet.
    std::vector<MenuItem> trayMenuOf(const QProcess& process) const
    {
        return watcher.menuOf(process.processId());
    }

    // Starts the program on a desktop with a tray; its one main window once it and the tray
    // menu are there.
    xcb_window_t startWithTrayAndMainWindow(test::ClientWindows& windows)
    {
        EXPECT_TRUE(watcher.publish());
        start(first, {});
        EXPECT_TRUE(waitFor([&] {
            return windows.hasViewableWindowOf(first.processId()) && !trayMenuOf(first).empty();
        })) << "no main window and tray at launch";
        const auto shown = windows.of(first.processId());
        EXPECT_EQ(shown.size(), 1u);
        return shown.size() == 1u ? shown.front() : 0;
    }

    test::TemporaryHome home;
    QTemporaryDir runtime;
    test::FakeStatusNotifierWatcher watcher;
    QProcess first;
    QProcess second;
    QByteArray firstErrors;
};

TEST_F(ProgramProcessTest, StartsWithTheControllersTrayMenuAndItsDictationShortcut)
{
    REZUROR_REQUIRE_SESSION_BUS();
    ASSERT_TRUE(watcher.publish());
    start(first, {});
    std::vector<MenuItem> menu;
    auto entry = [&](const QString& label) -> const MenuItem* {
        for (const MenuItem& item : menu)
            if (item.label == label)
                return &item;
        return nullptr;
    };
    // A first launch has no model: the menu offers one and start entries wait for it.
    ASSERT_TRUE(waitFor([&] {
        menu = trayMenuOf(first);
        return entry(QStringLiteral("Choose Model")) != nullptr;
    })) << "the program exported no tray menu built from its controller; "
        << first.readAllStandardError().toStdString();
    ASSERT_NE(entry(QStringLiteral("Start Dictation")), nullptr);
    EXPECT_FALSE(entry(QStringLiteral("Start Dictation"))->enabled);
    EXPECT_NE(entry(QStringLiteral("Quit")), nullptr);

    // It is the process that was started, under the program's own name (how its engine's
    // threads wait is read from their runtime in the test below).
    EXPECT_EQ(processName(first.processId()), "rezuror");

    // The controller took the dictation shortcut from the desktop: another client cannot.
    platform::X11GlobalHotKeys otherClient;
    X11GlobalHotkeyRegistrar registrar(otherClient);
    const auto outcome = registrar.registerHotkey(
        DictationHotkey::defaultDictationHotkey(), [] {}, [] {});
    EXPECT_EQ(outcome.kind, HotkeyRegistrationOutcome::Kind::alreadyInUse)
        << outcome.message.toStdString();
    registrar.unregister();

    // After a clean exit the shortcut is free again.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    const auto freed = registrar.registerHotkey(
        DictationHotkey::defaultDictationHotkey(), [] {}, [] {});
    EXPECT_TRUE(freed.isSuccess()) << freed.message.toStdString();
    registrar.unregister();
}

// The engine's OpenMP runtime reads how its threads wait while the program's libraries load,
// before main(). It used to be told by the program starting itself a second time, which
// cost every start about 170 ms and renamed the process "exe". The runtime prints what it
// read when OMP_DISPLAY_ENV asks; passive is a spin count of 0.
TEST_F(ProgramProcessTest, TheEngineRuntimeWaitsPassivelyUnlessTheUserChoseWithoutARestart)
{
    struct Case {
        const char* name;
        QMap<QString, QString> environment;
        QByteArray spinCount;
        QByteArray policy;
    };
    const Case cases[] = {
        {"left to the program", {}, "0", "PASSIVE"},
        {"the user's policy", {{"OMP_WAIT_POLICY", "active"}}, "30000000000", "ACTIVE"},
        {"the user's spin count", {{"GOMP_SPINCOUNT", "1234"}}, "1234", "PASSIVE"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QMap<QString, QString> environment = test.environment;
        environment.insert("OMP_DISPLAY_ENV", "VERBOSE");
        start(first, {}, environment);
        QByteArray errors;
        ASSERT_TRUE(waitFor([&] {
            errors += first.readAllStandardError();
            return errors.contains("OPENMP DISPLAY ENVIRONMENT END");
        })) << errors.toStdString();
        EXPECT_TRUE(errors.contains("GOMP_SPINCOUNT = '" + test.spinCount + "'"))
            << errors.toStdString();
        EXPECT_TRUE(errors.contains("OMP_WAIT_POLICY = '" + test.policy + "'"))
            << errors.toStdString();
        // Printed once: the runtime started once, in the process that was started.
        EXPECT_EQ(errors.count("OPENMP DISPLAY ENVIRONMENT BEGIN"), 1) << errors.toStdString();
        EXPECT_EQ(processName(first.processId()), "rezuror");
        // The program goes on to its window as ever.
        ASSERT_TRUE(waitFor([&] { return hasViewableWindowOf(first.processId()); }));
        first.terminate();
        ASSERT_TRUE(first.waitForFinished(15000));
        EXPECT_EQ(first.exitCode(), 0);
    }
}

// With the main window shown, a quit used to be turned into a close that the window
// refuses (it hides instead), and most quits only hid it.
TEST_F(ProgramProcessTest, TrayQuitAndTerminationEndTheProgramWhileTheMainWindowIsShown)
{
    REZUROR_REQUIRE_SESSION_BUS();
    ASSERT_TRUE(watcher.publish());
    constexpr int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        for (const bool fromTray : {true, false}) {
            const char* way = fromTray ? "tray Quit" : "SIGTERM";
            start(first, {});
            // A first launch opens the main window; the tray menu is there with it.
            ASSERT_TRUE(waitFor([&] {
                return hasViewableWindowOf(first.processId()) && !trayMenuOf(first).empty();
            })) << "round "
                << round << ": the program showed no main window and tray";
            if (fromTray)
                ASSERT_TRUE(clickTrayEntry(first, QStringLiteral("Quit"))) << "round " << round;
            else
                ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
            ASSERT_TRUE(first.waitForFinished(15000))
                << "round " << round << ": " << way << " left the program running";
            EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << way;
            EXPECT_EQ(first.exitCode(), 0) << way;
        }
    }
}

// A taken shortcut used to be printed to the error output only.
TEST_F(ProgramProcessTest, ATakenShortcutIsToldInTheMainWindowAndInANotification)
{
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_ATSPI();
    test::LocalNotificationServer notifications;
    ASSERT_TRUE(notifications.isRegistered()) << "another notification server owns the name";
    ASSERT_TRUE(watcher.publish());
    platform::X11GlobalHotKeys otherClient;
    X11GlobalHotkeyRegistrar registrar(otherClient);
    ASSERT_TRUE(registrar
                    .registerHotkey(
                        DictationHotkey::defaultDictationHotkey(), [] {}, [] {})
                    .isSuccess());

    start(first, {});
    const QString taken =
        QStringLiteral("This shortcut is already in use by the desktop or another app.");
    EXPECT_TRUE(waitFor([&] {
        for (const auto& notification : notifications.notifications())
            if (notification.body == taken)
                return true;
        return false;
    })) << "no notification said the shortcut is taken";
    test::AccessibleControls controls(first.processId());
    EXPECT_TRUE(waitFor([&] {
        return controls.shows(QRegularExpression(QRegularExpression::escape(taken)));
    })) << "the main window does not say it:\n"
        << controls.describe().join(QLatin1Char('\n')).toStdString();
    registrar.unregister();
}

// Under Xwayland the program's own grab fires only over X11 windows; where the desktop portal
// has global shortcuts (the test desktop's has) the portal binds the shortcut instead, and it
// works over every window: nothing then tells the user it works only over X11 windows.
TEST_F(ProgramProcessTest, AnXwaylandSessionHasThePortalBindTheShortcutWhereThePortalCan)
{
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_DESKTOP_PORTAL();
    test::LocalNotificationServer notifications;
    ASSERT_TRUE(notifications.isRegistered()) << "another notification server owns the name";
    ASSERT_TRUE(watcher.publish());
    start(first, {}, {{QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland")}});
    QByteArray errors;
    ASSERT_TRUE(waitFor([&] {
        errors += first.readAllStandardError();
        return errors.contains("[rezuror] portal shortcut: granted ");
    })) << errors.toStdString();
    EXPECT_TRUE(errors.contains("[rezuror] desktop: Shortcut: desktop portal") ||
                waitFor([&] {
                    errors += first.readAllStandardError();
                    return errors.contains("[rezuror] desktop: Shortcut: desktop portal");
                }))
        << errors.toStdString();
    for (const auto& notification : notifications.notifications())
        EXPECT_FALSE(notification.body.contains(QStringLiteral("X11")))
            << notification.body.toStdString();
    EXPECT_FALSE(errors.contains("[rezuror] shortcut problem:")) << errors.toStdString();
}

// Without a tray the program had no menu and no Quit left once its window was closed.
TEST_F(ProgramProcessTest, WithoutATrayTheMainWindowIsHomeAndClosingItAsks)
{
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_ATSPI();
    // No tray watcher on the bus and no tray on the display.
    start(first, {});
    test::ClientWindows windows;
    ASSERT_TRUE(waitFor([&] { return windows.hasViewableWindowOf(first.processId()); }))
        << "no main window at launch";
    const auto shown = windows.of(first.processId());
    ASSERT_EQ(shown.size(), 1u);
    const xcb_window_t mainWindow = shown.front();
    test::AccessibleControls controls(first.processId());
    const QRegularExpression question(QStringLiteral("^Quit rezuror\\?$"));

    windows.requestClose(mainWindow);
    ASSERT_TRUE(waitFor([&] { return controls.shows(question); }))
        << "closing asked nothing:\n"
        << controls.describe().join(QLatin1Char('\n')).toStdString();
    const auto kept = controls.press(QRegularExpression(QStringLiteral("^Keep Running$")));
    ASSERT_TRUE(kept.has_value()) << kept.error().toStdString();
    // Still running, and hidden rather than minimised: this desktop may have no taskbar to
    // bring a minimised window back from.
    ASSERT_TRUE(waitFor([&] { return !windows.hasViewableWindowOf(first.processId()); }));
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_FALSE(windows.isMinimized(mainWindow));
    // Starting the program again is the way back: the window shows, restored and active.
    start(second, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] {
        return windows.isViewable(mainWindow) && windows.activeWindow() == mainWindow;
    })) << "a second launch did not bring the hidden window back active";

    // Minimised by the user, it comes back the same way.
    windows.requestMinimize(mainWindow);
    ASSERT_TRUE(waitFor([&] { return !windows.isViewable(mainWindow); }));
    start(second, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_TRUE(waitFor([&] {
        return windows.isViewable(mainWindow) && !windows.isMinimized(mainWindow) &&
               windows.activeWindow() == mainWindow;
    })) << "a second launch did not bring the minimised window back active";

    windows.requestClose(mainWindow);
    ASSERT_TRUE(waitFor([&] { return controls.shows(question); }));
    const auto quit = controls.press(QRegularExpression(QStringLiteral("^Quit$")));
    ASSERT_TRUE(quit.has_value()) << quit.error().toStdString();
    ASSERT_TRUE(first.waitForFinished(15000)) << "Quit left the program running";
    EXPECT_EQ(first.exitCode(), 0);
}

// An idle program is woken by nothing: a timer that fires while the user does nothing costs
// a wake-up of the processor each time (a tray check every two seconds used to). Once the
// start-up's work is over, a stretch longer than any such period passes without one.
TEST_F(ProgramProcessTest, AnIdleProgramIsWokenByNothing)
{
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_ATSPI();
    start(first, {});
    ASSERT_TRUE(waitFor([&] { return hasViewableWindowOf(first.processId()); }))
        << "no main window at launch";
    // The start-up's own work ends: a second passes with no thread woken.
    ThreadWakeUps before = wakeUpsByThreadOf(first.processId());
    ASSERT_TRUE(waitFor(
        [&] {
            QDeadlineTimer second(1000);
            while (!second.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            const ThreadWakeUps now = wakeUpsByThreadOf(first.processId());
            const bool settled = totalOf(now) == totalOf(before);
            before = now;
            return settled;
        },
        30000))
        << "the program never came to rest after its start";
    // A timer of the program fires in every stretch alike; what the desktop sends now and then
    // (another client's accessibility events on the shared bus, the display server) does not.
    // One quiet stretch of three is asked for, so that the desktop's noise on a busy machine
    // does not count as the program's own timer.
    QStringList wakeUps;
    bool quiet = false;
    for (int attempt = 0; attempt < 3 && !quiet; ++attempt) {
        QDeadlineTimer stretch(5000);
        while (!stretch.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const ThreadWakeUps now = wakeUpsByThreadOf(first.processId());
        const qint64 count = totalOf(now) - totalOf(before);
        wakeUps << QStringLiteral("%1 (%2)").arg(count).arg(wokenBetween(before, now));
        quiet = count <= 1;
        before = now;
    }
    EXPECT_TRUE(quiet) << "something woke the idle program in each of three stretches of five "
                          "seconds; wake-ups: "
                       << wakeUps.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A tray that starts after the program is met as it comes: XEmbed trays announce
// themselves only to whoever follows their selection, and the program used to look for one
// every two seconds, which woke an idle program as often.
TEST_F(ProgramProcessTest, AnXEmbedTrayThatStartsLaterGetsTheIconAndClosingThenHides)
{
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_ATSPI();
    // No tray watcher on the bus and no tray on the display yet.
    start(first, {});
    test::ClientWindows windows;
    ASSERT_TRUE(waitFor([&] { return windows.hasViewableWindowOf(first.processId()); }))
        << "no main window at launch";
    const xcb_window_t mainWindow = windows.of(first.processId()).front();

    XEmbedTrayManager tray;
    ASSERT_TRUE(tray.start()) << "the test could not become the display's tray";
    ASSERT_TRUE(waitFor([&] { return tray.receivedTaskbarRequest(); }))
        << "the program's icon never asked the new tray to dock it";
    // With a tray the window closes without asking: the program stays in the tray.
    windows.requestClose(mainWindow);
    test::AccessibleControls controls(first.processId());
    ASSERT_TRUE(waitFor([&] { return !windows.hasViewableWindowOf(first.processId()); }))
        << "closing did not hide the window; it shows:\n"
        << controls.describe().join(QLatin1Char('\n')).toStdString()
        << "\nthe program said:\n"
        << first.readAllStandardError().toStdString();
    EXPECT_FALSE(controls.shows(QRegularExpression(QStringLiteral("^Quit rezuror\\?$"))));
    EXPECT_EQ(first.state(), QProcess::Running);
}

// With a tray the window closes as it always did: hidden, the program in the tray.
TEST_F(ProgramProcessTest, WithATrayClosingTheMainWindowHidesItWithoutAsking)
{
    REZUROR_REQUIRE_SESSION_BUS();
    test::ClientWindows windows;
    xcb_window_t mainWindow = 0;
    mainWindow = startWithTrayAndMainWindow(windows);
    ASSERT_NE(mainWindow, 0u);
    windows.requestClose(mainWindow);
    ASSERT_TRUE(waitFor([&] { return !windows.hasViewableWindowOf(first.processId()); }));
    // Hidden, not minimised: nothing is left in the taskbar, and no question came up.
    EXPECT_TRUE(waitFor([&] { return windows.of(first.processId()).empty(); }));
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A minimised or hidden main window used to stay away: the tray's left click did nothing,
// "Settings" did nothing while it was minimised, and a second launch quit without showing it.
TEST_F(ProgramProcessTest, AMinimisedOrHiddenMainWindowComesBackActiveEveryWay)
{
    REZUROR_REQUIRE_SESSION_BUS();
    test::ClientWindows windows;
    xcb_window_t mainWindow = 0;
    mainWindow = startWithTrayAndMainWindow(windows);
    ASSERT_NE(mainWindow, 0u);
    // Another application to hold the focus while the main window is away, so that "active"
    // afterwards means it was brought back to the front.
    QProcess other;
    other.start(QStringLiteral("xterm"),
                {QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("600")});
    ASSERT_TRUE(other.waitForStarted(10000));
    const auto stopOther = qScopeGuard([&] {
        other.kill();
        other.waitForFinished(5000);
    });
    ASSERT_TRUE(waitFor([&] { return windows.hasViewableWindowOf(other.processId()); }, 30000))
        << "the other application showed no window";
    const auto activateOther = [&] {
        for (const xcb_window_t window : windows.of(other.processId())) {
            QProcess xdotool;
            xdotool.start(QStringLiteral("xdotool"),
                          {QStringLiteral("windowactivate"), QString::number(window)});
            xdotool.waitForFinished(5000);
        }
        return windows.activeWindow() != mainWindow && windows.activeWindow() != 0;
    };

    enum class Away { minimised, hidden };
    enum class Back { trayClick, traySettings, secondLaunch };
    const std::pair<Away, const char*> aways[] = {{Away::minimised, "minimised"},
                                                  {Away::hidden, "hidden"}};
    const std::pair<Back, const char*> backs[] = {{Back::trayClick, "the tray icon's left click"},
                                                  {Back::traySettings, "the tray's Settings"},
                                                  {Back::secondLaunch, "a second launch"}};
    for (const auto& [away, awayName] : aways) {
        for (const auto& [back, backName] : backs) {
            const std::string name = std::string(awayName) + ", then " + backName;
            ASSERT_TRUE(waitFor([&] { return windows.isViewable(mainWindow); })) << name;
            if (away == Away::minimised)
                windows.requestMinimize(mainWindow);
            else
                windows.requestClose(mainWindow);
            ASSERT_TRUE(waitFor([&] { return !windows.isViewable(mainWindow); })) << name;
            ASSERT_TRUE(waitFor(activateOther)) << name << ": the other application took no focus";

            switch (back) {
            case Back::trayClick:
                ASSERT_TRUE(watcher.activate(first.processId())) << name;
                break;
            case Back::traySettings:
                ASSERT_TRUE(clickTrayEntry(first, QStringLiteral("Settings"))) << name;
                break;
            case Back::secondLaunch:
                start(second, {});
                ASSERT_TRUE(second.waitForFinished(10000)) << name;
                EXPECT_EQ(second.exitCode(), 0) << name;
                break;
            }
            EXPECT_TRUE(waitFor([&] {
                return windows.isViewable(mainWindow) && !windows.isMinimized(mainWindow) &&
                       windows.activeWindow() == mainWindow;
            })) << name
                << ": the window did not come back restored and active (active window "
                << windows.activeWindow() << ", ours " << mainWindow << ")";
        }
    }
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(ProgramProcessTest, AddressReachesTheRunningInstanceAndIsIgnoredWithoutASignIn)
{
    start(first, {});
    ASSERT_TRUE(waitFor([&] { return listening(); })) << "the program did not start listening";

    // No sign-in was started by this process, so even the callback address is ignored.
    start(second, {QStringLiteral("rezuror://auth/callback?code=abc")});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitFor([&] {
        firstErrors += first.readAllStandardError();
        return firstErrors.contains("ignored an unexpected address");
    })) << firstErrors.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // The desktop now knows where to send rezuror:// addresses.
    QDirIterator entries(home.dataHome() + QStringLiteral("/applications"),
                         {QStringLiteral("*.desktop")}, QDir::Files);
    ASSERT_TRUE(entries.hasNext());
    QFile entry(entries.next());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("MimeType=x-scheme-handler/rezuror;"));
}

} // namespace
} // namespace rezuror
