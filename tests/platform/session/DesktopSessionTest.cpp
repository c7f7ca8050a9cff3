/*
 * Checks how the program learns what a desktop session offers, and the lines it shows the user
 * about it. Plain tables cover the parts that turn environment variables or a portal version into
 * an answer. The Wayland reader, the portal probe, the registry and the capabilities object run
 * against a headless compositor and a real portal frontend, and the failure paths against a
 * private bus with fake portal objects, a silent socket and a proxy that hides globals. The
 * asynchronous objects share one order of use: construct, start with a time limit, wait until
 * finished or no longer pending, and only then read results.
 */
#include "platform/session/DesktopCapabilities.h"
#include "platform/session/DesktopPortalProbe.h"
#include "platform/session/DesktopPortalRegistry.h"
#include "platform/session/DesktopSession.h"
#include "platform/session/WaylandGlobals.h"

#include "support/EventLoopWait.h"
#include "support/GlobalHidingWaylandProxy.h"
#include "support/PrivateSessionBus.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QTemporaryDir>

namespace rezuror::platform {
namespace {

using namespace std::chrono_literals;

// The environment is passed in as a table, so no case depends on the variables of the machine that
// runs the test.
TEST(DesktopSessionTest, TheSessionKindAndDesktopComeFromTheDesktopsVariables)
{
    // The rows fix an order of precedence. A session type of x11 wins even when WAYLAND_DISPLAY is
    // set; without a session type, a WAYLAND_DISPLAY alone means Wayland and a DISPLAY alone means
    // X11. In a Wayland session a DISPLAY is what turns waylandOnly into waylandWithXwayland. Of
    // "ubuntu:GNOME" only the part before the colon is kept, and an empty environment gives none
    // with an empty desktop name.
    const struct {
        const char* name;
        QHash<QString, QString> environment;
        DisplayServer expected;
        const char* desktop;
    } cases[] = {
        {"X11", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, DisplayServer::x11, ""},
        {"Wayland with Xwayland (GNOME)",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"},
          {"XDG_CURRENT_DESKTOP", "GNOME"}},
         DisplayServer::waylandWithXwayland, "GNOME"},
        {"Wayland alone (sway)",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-1"},
          {"XDG_CURRENT_DESKTOP", "sway"}},
         DisplayServer::waylandOnly, "sway"},
        {"no session type, a Wayland socket", {{"WAYLAND_DISPLAY", "/run/x/wayland-1"}},
         DisplayServer::waylandOnly, ""},
        {"no session type, an X display", {{"DISPLAY", ":1"}}, DisplayServer::x11, ""},
        {"an X11 session that also names a nested compositor",
         {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-9"}},
         DisplayServer::x11, ""},
        {"the first of several desktop names",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"},
          {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}},
         DisplayServer::waylandOnly, "ubuntu"},
        {"a console", {}, DisplayServer::none, ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const DesktopSession session = DesktopSession::detect(each.environment);
        EXPECT_EQ(session.displayServer, each.expected);
        EXPECT_EQ(session.desktop.toStdString(), each.desktop);
    }
}

// Covers two static functions in a chain: the session and the portal version choose a route, then
// the route and the session choose the words.
TEST(DesktopSessionTest, TheShortcutRouteAndItsWordsFollowTheSession)
{
    // X11 keeps its own grab even when a portal offers version 1. On Wayland a version of 1 or
    // more selects the portal, while a missing version and version 0 both fall back to the
    // desktop's own binding. The desktop name appears in parentheses only on the portal line, and
    // is left out when it is empty; the remark about X11 windows appears only when Xwayland is
    // there.
    const struct {
        const char* name;
        DesktopSession session;
        std::optional<quint32> globalShortcutsVersion;
        ShortcutRoute route;
        const char* line;
    } cases[] = {
        {"X11", {DisplayServer::x11, QString()}, std::nullopt, ShortcutRoute::x11Grab,
         "Shortcut: Rezuror's own (X11)"},
        {"X11 with a portal", {DisplayServer::x11, QStringLiteral("KDE")}, 1u,
         ShortcutRoute::x11Grab, "Shortcut: Rezuror's own (X11)"},
        {"Wayland alone", {DisplayServer::waylandOnly, QStringLiteral("sway")}, std::nullopt,
         ShortcutRoute::desktopBinding, "Shortcut: set it in your desktop's keyboard settings"},
        {"Wayland with Xwayland", {DisplayServer::waylandWithXwayland, QStringLiteral("GNOME")},
         std::nullopt, ShortcutRoute::desktopBinding,
         "Shortcut: set it in your desktop's keyboard settings (Rezuror's own works only over "
         "X11 windows)"},
        {"Wayland with the shortcuts portal", {DisplayServer::waylandWithXwayland,
                                               QStringLiteral("KDE")},
         1u, ShortcutRoute::desktopPortal, "Shortcut: desktop portal (KDE)"},
        {"Wayland alone with the shortcuts portal", {DisplayServer::waylandOnly, QString()},
         1u, ShortcutRoute::desktopPortal, "Shortcut: desktop portal"},
        {"Wayland with a newer shortcuts portal", {DisplayServer::waylandOnly, QStringLiteral("KDE")},
         2u, ShortcutRoute::desktopPortal, "Shortcut: desktop portal (KDE)"},
        {"Wayland with a shortcuts portal too old to call", {DisplayServer::waylandOnly,
                                                             QStringLiteral("sway")},
         0u, ShortcutRoute::desktopBinding, "Shortcut: set it in your desktop's keyboard settings"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The route that was computed, not the expected one, goes on to shortcutLine, so the words
        // are checked for what a caller would really get.
        const ShortcutRoute route =
            DesktopCapabilities::shortcutRouteFor(each.session, each.globalShortcutsVersion);
        EXPECT_EQ(route, each.route);
        EXPECT_EQ(DesktopCapabilities::shortcutLine(route, each.session).toStdString(), each.line);
    }
}

TEST(WaylandGlobalsTest, TheHeadlessCompositorListsItsGlobals)
{
    REZUROR_REQUIRE_WAYLAND();
    // The limit is generous because a loaded machine may start slowly; a good answer returns as
    // soon as it is complete, so the test does not normally take this long.
    const auto globals = readWaylandGlobals(test::waylandDisplayPath(), 30s);
    ASSERT_TRUE(globals.has_value()) << globals.error().toStdString();
    // offeredVersion gives 0 for a global that is not listed, as the last check here shows, so "at
    // least 1" is a test for presence that still passes when the compositor moves to a newer
    // version.
    EXPECT_GE(offeredVersion(*globals, QStringLiteral("wl_compositor")), 1u);
    EXPECT_GE(offeredVersion(*globals, QStringLiteral("wl_seat")), 1u);
    // sway offers the wlroots clipboard and the virtual keyboard; not the newer ext clipboard.
    EXPECT_GE(offeredVersion(*globals, DesktopCapabilities::wlrDataControlInterface), 1u);
    EXPECT_GE(offeredVersion(*globals, DesktopCapabilities::virtualKeyboardInterface), 1u);
    EXPECT_EQ(offeredVersion(*globals, QStringLiteral("no_such_global_v1")), 0u);
}

// Three ways of getting no answer: a path where no socket exists, an empty path, and a socket that
// accepts but stays silent. The first two can fail at once; only the last one exercises the time
// limit.
TEST(WaylandGlobalsTest, ACompositorThatIsGoneOrSilentIsAnErrorWithinTheLimit)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_FALSE(readWaylandGlobals(folder.filePath(QStringLiteral("wayland-gone")), 5s));
    EXPECT_FALSE(readWaylandGlobals(QString(), 5s));

    // A socket that takes the connection and never says a word.
    QLocalServer silent;
    // Listening is enough for a client's connect to succeed. Nothing here takes the pending
    // connection or writes to it, so the reader gets past connecting and then waits for data.
    ASSERT_TRUE(silent.listen(folder.filePath(QStringLiteral("wayland-silent"))));
    QElapsedTimer clock;
    clock.start();
    const auto globals = readWaylandGlobals(silent.fullServerName(), 1s);
    ASSERT_FALSE(globals.has_value());
    // The text tells the timeout apart from a failed connect, which would also be an error but
    // would leave the waiting untested.
    EXPECT_TRUE(globals.error().contains(QStringLiteral("did not answer"))) << globals.error().toStdString();
    // Bounded by its limit, with room for a busy machine: no wait without end.
    EXPECT_LT(clock.elapsed(), 30000);
}

// The probe on the real portal frontend, whose desktop side is the tests' stand-in.
TEST(DesktopPortalProbeTest, TheRealPortalAnswersWithTheInterfacesOfItsBackend)
{
    REZUROR_REQUIRE_DESKTOP_PORTAL();
    DesktopPortalProbe probe(QDBusConnection::sessionBus());
    probe.start(30s);
    // The outer wait is twice the probe's own limit, so a probe that gives up by itself still
    // counts as finished, and only one that ignores its limit fails here.
    ASSERT_TRUE(test::waitUntil([&] { return probe.isFinished(); }, 60s));
    EXPECT_TRUE(probe.error().isEmpty()) << probe.error().toStdString();
    EXPECT_EQ(probe.version(DesktopPortalProbe::globalShortcutsInterface), 1u);
    EXPECT_TRUE(probe.version(DesktopPortalProbe::remoteDesktopInterface).has_value());
    // Debian 12's frontend has no application registry.
    EXPECT_FALSE(probe.version(DesktopPortalProbe::registryInterface).has_value());
}

using PrivateBus = test::PrivateSessionBus;

// A portal object that answers Introspect with what it is given, or never.
class FakePortalObject : public QDBusVirtualObject {
public:
    enum class Answer { never, garbage };
    explicit FakePortalObject(Answer answer) : answer_(answer) {}
    QString introspect(const QString&) const override { return {}; }
    // Returning true tells Qt the message was dealt with; for false it would send an error reply
    // itself, and the silent case would no longer be silent. The member is not looked at, so each
    // call to the object gets the same treatment.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (answer_ == Answer::never) {
            // Marks the reply as coming later, so that Qt does not answer on the object's behalf.
            message.setDelayedReply(true);
            held_ << message; // kept unanswered
            return true;
        }
        // The D-Bus call itself succeeds and carries one string, as Introspect should. Only the
        // XML inside is broken, so the error has to come from parsing and not from the bus.
        connection.send(message.createReply(QStringLiteral("<node><not-xml")));
        return true;
    }

private:
    Answer answer_;
    QList<QDBusMessage> held_;
};

// All three failures must look alike to a caller: finished, no interfaces, and an error text that
// is not empty.
TEST(DesktopPortalProbeTest, AMissingSilentOrGarbledPortalOffersNothingWithinTheLimit)
{
    PrivateBus bus;
    QDBusConnection client = bus.connect(QStringLiteral("probe-client"));
    ASSERT_TRUE(client.isConnected());

    {
        // Nobody owns the portal's name on this fresh bus, so the case has to run before the loop
        // below registers it.
        SCOPED_TRACE("no portal on the bus");
        DesktopPortalProbe probe(client);
        probe.start(10s);
        ASSERT_TRUE(test::waitUntil([&] { return probe.isFinished(); }, 60s));
        EXPECT_TRUE(probe.interfaces().isEmpty());
        EXPECT_FALSE(probe.error().isEmpty());
    }
    for (const auto answer : {FakePortalObject::Answer::never, FakePortalObject::Answer::garbage}) {
        SCOPED_TRACE(answer == FakePortalObject::Answer::never ? "a portal that never answers"
                                                               : "a portal that answers garbage");
        const QString name = answer == FakePortalObject::Answer::never ? QStringLiteral("silent")
                                                                       : QStringLiteral("garbled");
        QDBusConnection portal = bus.connect(name);
        FakePortalObject object(answer);
        // The object is put in place before the name is claimed, so a client that finds the name
        // also finds the object.
        ASSERT_TRUE(portal.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                 &object));
        ASSERT_TRUE(portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        DesktopPortalProbe probe(client);
        QElapsedTimer clock;
        clock.start();
        // A short limit, since the silent portal uses it up entirely; the check on the clock below
        // leaves ample slack above these 2 seconds.
        probe.start(2s);
        ASSERT_TRUE(test::waitUntil([&] { return probe.isFinished(); }, 60s));
        EXPECT_LT(clock.elapsed(), 30000);
        EXPECT_TRUE(probe.interfaces().isEmpty());
        EXPECT_FALSE(probe.error().isEmpty());
        // An interface that was not found has no version at all, which is different from version
        // 0.
        EXPECT_FALSE(probe.version(DesktopPortalProbe::globalShortcutsInterface).has_value());
        // By default registerService neither queues for a name nor replaces its owner, so the next
        // round's registration would fail while this connection still held it. The object goes
        // too, because it lives on the stack of this round.
        portal.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        portal.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }
}

// A portal whose object has the application registry or not: it records each Register and
// answers every other call as a portal without that method does.
class RegistryPortalObject : public QDBusVirtualObject {
public:
    explicit RegistryPortalObject(bool hasRegistry) : hasRegistry_(hasRegistry) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Only a Register with exactly two arguments counts; the second is not examined. A call
        // with another signature falls through to the error below, even when the object has the
        // registry.
        if (hasRegistry_ && message.interface() == QLatin1String("org.freedesktop.host.portal.Registry")
            && message.member() == QLatin1String("Register") && message.arguments().size() == 2) {
            // Recorded before the reply is sent, so the list is already filled when the client
            // learns that it succeeded.
            registered << message.arguments().at(0).toString();
            connection.send(message.createReply());
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                 QStringLiteral("No such interface")));
        return true;
    }
    QStringList registered;

private:
    bool hasRegistry_;
};

// A missing portal and a portal without the registry must both end as absent, so neither is
// treated as a failure of the program.
TEST(DesktopPortalRegistryTest, TheApplicationIdIsRegisteredWhereThePortalHasTheRegistry)
{
    PrivateBus bus;
    QDBusConnection client = bus.connect(QStringLiteral("registry-client"));
    ASSERT_TRUE(client.isConnected());
    const QString id = QStringLiteral("org.example.Rezuror");
    {
        SCOPED_TRACE("no portal on the bus");
        DesktopPortalRegistry registry(client, id);
        registry.start(10s);
        // The outcome leaves pending exactly once the attempt is settled, so it serves as the
        // finish signal here; reading it earlier would only show pending.
        ASSERT_TRUE(test::waitUntil(
            [&] { return registry.outcome() != DesktopPortalRegistry::Outcome::pending; }, 60s));
        EXPECT_EQ(registry.outcome(), DesktopPortalRegistry::Outcome::absent);
    }
    const struct {
        const char* name;
        bool hasRegistry;
        DesktopPortalRegistry::Outcome outcome;
    } cases[] = {
        {"a portal with the registry", true, DesktopPortalRegistry::Outcome::registered},
        {"a portal without it (Debian 12's)", false, DesktopPortalRegistry::Outcome::absent},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        QDBusConnection portal = bus.connect(QString::fromLatin1(each.name));
        RegistryPortalObject object(each.hasRegistry);
        ASSERT_TRUE(portal.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                 &object));
        ASSERT_TRUE(portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        DesktopPortalRegistry registry(client, id);
        registry.start(10s);
        ASSERT_TRUE(test::waitUntil(
            [&] { return registry.outcome() != DesktopPortalRegistry::Outcome::pending; }, 60s));
        EXPECT_EQ(registry.outcome(), each.outcome) << registry.reason().toStdString();
        // The whole list is compared, so a portal with the registry must have received the id once
        // and no more. Without the registry the fake records nothing, and the list stays empty.
        EXPECT_EQ(object.registered, each.hasRegistry ? QStringList{id} : QStringList{});
        portal.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        portal.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }
}

TEST(DesktopPortalRegistryTest, TheRealPortalOfDebian12HasNoRegistryAndTheProgramGoesOnWithout)
{
    REZUROR_REQUIRE_DESKTOP_PORTAL();
    DesktopPortalRegistry registry(QDBusConnection::sessionBus(), QStringLiteral("org.example.Rezuror"));
    registry.start(30s);
    ASSERT_TRUE(test::waitUntil(
        [&] { return registry.outcome() != DesktopPortalRegistry::Outcome::pending; }, 60s));
    EXPECT_EQ(registry.outcome(), DesktopPortalRegistry::Outcome::absent) << registry.reason().toStdString();
}

TEST(DesktopCapabilitiesTest, OnTheHeadlessWaylandDesktopTheSummarySaysWhatWasFound)
{
    REZUROR_REQUIRE_WAYLAND();
    REZUROR_REQUIRE_DESKTOP_PORTAL();
    // The session is given as a literal, so the environment plays no part; the bus and the
    // compositor are the real ones of the test setup.
    DesktopCapabilities capabilities({DisplayServer::waylandOnly, QStringLiteral("sway")},
                                     QDBusConnection::sessionBus(), test::waylandDisplayPath());
    capabilities.start(30s);
    ASSERT_TRUE(test::waitUntil([&] { return capabilities.isFinished(); }, 60s));
    // The stand-in portal has global shortcuts: the portal binds the shortcut.
    EXPECT_EQ(capabilities.shortcutRoute(), ShortcutRoute::desktopPortal);
    // contains on a string list matches whole entries, so the wording of each line is fixed while
    // the order of the lines is left open.
    const QStringList summary = capabilities.summary();
    EXPECT_TRUE(summary.contains(QStringLiteral("Session: Wayland (sway)"))) << summary.join('\n').toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Shortcut: desktop portal (sway)")));
    // What the portal answers with is said as found (the stand-in's two interfaces).
    EXPECT_TRUE(summary.contains(QStringLiteral("Desktop portal: GlobalShortcuts 1, RemoteDesktop 1")))
        << summary.join('\n').toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Clipboard: Rezuror can set it without focus")));
    EXPECT_TRUE(summary.contains(QStringLiteral("Paste keys: the compositor's virtual keyboard")));
}

TEST(DesktopCapabilitiesTest, ACompositorWithoutTheProtocolsIsSaidToLackThemAndThePasteKeysGoThroughThePortal)
{
    REZUROR_REQUIRE_WAYLAND();
    REZUROR_REQUIRE_DESKTOP_PORTAL();
    const QString virtualKeyboard = QStringLiteral("zwp_virtual_keyboard_manager_v1");
    const QString dataControl = QStringLiteral("zwlr_data_control_manager_v1");
    struct Case {
        const char* name;
        QStringList hidden;
        QString clipboard;
    };
    // Both rows lose the virtual keyboard, so both must send the paste keys through the portal.
    // Only the second also loses data control, and only there does the clipboard line change,
    // which shows that the two findings are independent.
    const Case cases[] = {
        {"no virtual keyboard", {virtualKeyboard},
         QStringLiteral("Clipboard: Rezuror can set it without focus")},
        {"no virtual keyboard and no data-control clipboard", {virtualKeyboard, dataControl},
         QStringLiteral("Clipboard: only while a Rezuror window has focus")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The compositor seen through a socket that keeps those globals from its clients.
        test::GlobalHidingWaylandProxy compositor(test::waylandDisplayPath(), c.hidden);
        ASSERT_TRUE(compositor.isListening()) << compositor.error().toStdString();
        DesktopCapabilities capabilities({DisplayServer::waylandOnly, QStringLiteral("sway")},
                                         QDBusConnection::sessionBus(), compositor.socketPath());
        capabilities.start(30s);
        ASSERT_TRUE(test::waitUntil([&] { return capabilities.isFinished(); }, 60s));
        const QStringList summary = capabilities.summary();
        EXPECT_TRUE(summary.contains(c.clipboard)) << summary.join('\n').toStdString();
        // The stand-in portal has a remote desktop, through which the keys go instead.
        EXPECT_TRUE(summary.contains(QStringLiteral(
            "Paste keys: the desktop portal's remote desktop (your desktop asks you once)")))
            << summary.join('\n').toStdString();
        // Compares the proxy's own record with the case, so a row cannot pass merely because the
        // compositor never announced the global that was to be hidden.
        EXPECT_EQ(compositor.hiddenSoFar(), QSet<QString>(c.hidden.begin(), c.hidden.end()));
    }
}

} // namespace
} // namespace rezuror::platform
