// The portal's global shortcuts against the real portal frontend of the headless Wayland desktop,
// in front of the tests' stand-in backend: what is bound and granted, a press and its release
// from the desktop's Activated and Deactivated (repeats, a release that never comes, a hold
// that goes on), a refused bind, and a session the desktop closes.
#include "platform/hotkeys/DesktopPortalGlobalShortcuts.h"

#include "support/EventLoopWait.h"
#include "support/PortalStandIn.h"
#include "support/PrivateSessionBus.h"
#include "support/TestServices.h"
#include "support/VersionedShortcutsPortal.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

namespace rezuror::platform {
namespace {

using namespace std::chrono_literals;

using test::PortalStandIn;

const QString dictation = QStringLiteral("dictation");

class DesktopPortalGlobalShortcutsTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DESKTOP_PORTAL();
        standIn.reset();
    }
    void TearDown() override
    {
        shortcuts.reset();
        standIn.reset();
    }

    // A client that asks for the dictation shortcut, and counts its presses and releases.
    void bindDictation(DesktopPortalGlobalShortcuts::Timing timing = {})
    {
        shortcuts = std::make_unique<DesktopPortalGlobalShortcuts>(QDBusConnection::sessionBus(),
                                                                   timing);
        QObject::connect(shortcuts.get(), &DesktopPortalGlobalShortcuts::pressed,
                         [this](const QString& id) { presses << id; });
        QObject::connect(shortcuts.get(), &DesktopPortalGlobalShortcuts::released,
                         [this](const QString& id) { releases << id; });
        shortcuts->setShortcuts(
            {{dictation, QStringLiteral("Start and stop dictation"), QStringLiteral("CTRL+SHIFT+space")}});
    }
    bool waitForState(DesktopPortalGlobalShortcuts::State state)
    {
        return test::waitUntil([&] { return shortcuts->state() == state; }, 60s);
    }
    // Activates until a press arrives: the frontend hands on an edge only to a session it knows.
    bool press()
    {
        return test::waitUntil(
            [&] {
                if (!presses.isEmpty())
                    return true;
                standIn.activate(dictation);
                return test::waitUntil([&] { return !presses.isEmpty(); }, 10s);
            },
            60s);
    }

    PortalStandIn standIn;
    std::unique_ptr<DesktopPortalGlobalShortcuts> shortcuts;
    QStringList presses;
    QStringList releases;
};

TEST_F(DesktopPortalGlobalShortcutsTest, TheShortcutIsBoundWithThePreferredTriggerAndShownAsTheDesktopGrantsIt)
{
    bindDictation();
    ASSERT_TRUE(waitForState(DesktopPortalGlobalShortcuts::State::bound)) << shortcuts->reason().toStdString();
    EXPECT_EQ(shortcuts->triggerDescription(dictation), QStringLiteral("CTRL+SHIFT+space"));
    const QJsonArray binds = standIn.requests(QStringLiteral("GlobalShortcuts.BindShortcuts"));
    ASSERT_FALSE(binds.isEmpty());
    const QJsonArray asked = binds.last().toObject().value(QStringLiteral("shortcuts")).toArray();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0).toArray().at(0).toString(), dictation);
    EXPECT_EQ(asked.at(0).toArray().at(1).toObject().value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("CTRL+SHIFT+space"));

    // The desktop keeps a combination of its own: that is the one reported.
    standIn.setGrantedTrigger(dictation, QStringLiteral("Ctrl+Alt+K"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return shortcuts->triggerDescription(dictation) == QStringLiteral("Ctrl+Alt+K"); }, 60s));
}

TEST_F(DesktopPortalGlobalShortcutsTest, APressIsTheFirstActivatedOfAHoldAndItsReleaseTheDeactivated)
{
    bindDictation();
    ASSERT_TRUE(waitForState(DesktopPortalGlobalShortcuts::State::bound));
    ASSERT_TRUE(press());
    // The desktop repeats Activated while the key is held: no press of its own.
    for (int repeat = 0; repeat < 20; ++repeat)
        standIn.activate(dictation);
    standIn.deactivate(dictation);
    ASSERT_TRUE(test::waitUntil([&] { return !releases.isEmpty(); }, 60s));
    EXPECT_EQ(presses, QStringList{dictation});
    EXPECT_EQ(releases, QStringList{dictation});
    // The next hold is a press again.
    presses.clear();
    ASSERT_TRUE(press());
    standIn.deactivate(dictation);
    EXPECT_TRUE(test::waitUntil([&] { return releases.size() == 2; }, 60s));
}

TEST_F(DesktopPortalGlobalShortcutsTest, AHoldEndsWithoutItsReleaseWhenTheRepeatsStopOrTheLongestHoldIsOver)
{
    const struct {
        const char* name;
        int repeats;
        DesktopPortalGlobalShortcuts::Timing timing;
    } cases[] = {
        {"the repeats stop and no release comes", 5, {10s, 60s, 300ms, 600s, 500ms}},
        {"a hold without repeats lasts past the longest hold", 0, {10s, 60s, 300ms, 1500ms, 500ms}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        presses.clear();
        releases.clear();
        bindDictation(each.timing);
        ASSERT_TRUE(waitForState(DesktopPortalGlobalShortcuts::State::bound));
        ASSERT_TRUE(press());
        for (int repeat = 0; repeat < each.repeats; ++repeat)
            standIn.activate(dictation);
        EXPECT_TRUE(test::waitUntil([&] { return releases == QStringList{dictation}; }, 60s));
        EXPECT_EQ(presses, QStringList{dictation});
    }
}

TEST_F(DesktopPortalGlobalShortcutsTest, ARefusedBindIsReportedAsRefused)
{
    const struct {
        const char* name;
        uint response;
    } cases[] = {{"the user declined", 1}, {"the desktop failed", 2}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        standIn.setBindResponse(each.response);
        bindDictation();
        ASSERT_TRUE(waitForState(DesktopPortalGlobalShortcuts::State::refused));
        EXPECT_FALSE(shortcuts->reason().isEmpty());
        EXPECT_TRUE(shortcuts->triggerDescription(dictation).isEmpty());
        // Asked again once the desktop grants, it is bound.
        standIn.setBindResponse(0);
        shortcuts->setShortcuts(shortcuts->shortcuts());
        EXPECT_TRUE(waitForState(DesktopPortalGlobalShortcuts::State::bound));
    }
}

TEST_F(DesktopPortalGlobalShortcutsTest, ASessionTheDesktopClosesIsCreatedAndBoundAgain)
{
    bindDictation({10s, 60s, 1000ms, 600s, 200ms});
    ASSERT_TRUE(waitForState(DesktopPortalGlobalShortcuts::State::bound));
    const auto sessionsBefore = standIn.requests(QStringLiteral("GlobalShortcuts.CreateSession")).size();
    ASSERT_TRUE(press());
    ASSERT_GE(standIn.closeSessions(), 1u);
    // The hold the closed session had is over, and the shortcut works in the new session.
    ASSERT_TRUE(test::waitUntil([&] { return releases == QStringList{dictation}; }, 60s));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return standIn.requests(QStringLiteral("GlobalShortcuts.CreateSession")).size() > sessionsBefore
                && shortcuts->state() == DesktopPortalGlobalShortcuts::State::bound;
        },
        60s));
    presses.clear();
    EXPECT_TRUE(press());
}

// Newer portals refuse a second BindShortcuts in one session: the changed set is bound in a new
// session, a shortcut held meanwhile is released from the old one, which is closed after, and a
// new session's own refusal stands (no endless round of sessions).
TEST_F(DesktopPortalGlobalShortcutsTest, APortalThatBindsOncePerSessionGetsAChangedSetInANewSession)
{
    const QString cancel = QStringLiteral("cancel");
    standIn.setOneBindPerSession(true);
    bindDictation();
    ASSERT_TRUE(waitForState(DesktopPortalGlobalShortcuts::State::bound));
    const auto sessions = [&] { return standIn.requests(QStringLiteral("GlobalShortcuts.CreateSession")).size(); };
    const auto sessionsBefore = sessions();
    const QString firstSession = standIn.requests(QStringLiteral("GlobalShortcuts.CreateSession"))
                                     .last().toObject().value(QStringLiteral("session")).toString();
    // Closes of the first session (an earlier case's client may close its own late).
    const auto firstSessionCloses = [&] {
        int closes = 0;
        for (const auto& close : standIn.requests(QStringLiteral("Session.Close")))
            closes += close.toObject().value(QStringLiteral("session")).toString() == firstSession;
        return closes;
    };
    ASSERT_TRUE(press());

    // Escape joins while the dictation shortcut is held.
    shortcuts->setShortcuts(
        {{dictation, QStringLiteral("Start and stop dictation"), QStringLiteral("CTRL+SHIFT+space")},
         {cancel, QStringLiteral("Cancel the recording"), QStringLiteral("Escape")}});
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QJsonArray binds = standIn.requests(QStringLiteral("GlobalShortcuts.BindShortcuts"));
            return sessions() == sessionsBefore + 1 && !binds.isEmpty()
                && binds.last().toObject().value(QStringLiteral("response")).toInt() == 0
                && binds.last().toObject().value(QStringLiteral("shortcuts")).toArray().size() == 2
                // The set stays bound meanwhile: the new grant is seen in what it reports.
                && shortcuts->triggerDescription(cancel) == QStringLiteral("Escape");
        },
        60s))
        << int(shortcuts->state()) << " " << shortcuts->reason().toStdString();
    EXPECT_EQ(shortcuts->state(), DesktopPortalGlobalShortcuts::State::bound);
    // The hold went on through the change, and ends with its release.
    EXPECT_TRUE(releases.isEmpty());
    EXPECT_EQ(firstSessionCloses(), 0);
    ASSERT_GT(standIn.deactivate(dictation), 0u);
    ASSERT_TRUE(test::waitUntil([&] { return releases == QStringList{dictation}; }, 60s));
    EXPECT_TRUE(test::waitUntil([&] { return firstSessionCloses() == 1; }, 60s));
    // The new session's shortcuts press.
    ASSERT_TRUE(test::waitUntil([&] { return standIn.activate(cancel) > 0; }, 60s));
    EXPECT_TRUE(test::waitUntil([&] { return presses == QStringList{dictation, cancel}; }, 60s));
    standIn.deactivate(cancel);

    // A desktop that refuses the set outright: one more session is tried, then it is refused.
    standIn.setBindResponse(2);
    shortcuts->setShortcuts(
        {{dictation, QStringLiteral("Start and stop dictation"), QStringLiteral("CTRL+SHIFT+space")}});
    ASSERT_TRUE(waitForState(DesktopPortalGlobalShortcuts::State::refused));
    EXPECT_EQ(sessions(), sessionsBefore + 2);
}

// A portal object on a bus of the test's own that keeps every call unanswered, or answers
// each with a text where the portal sends a request's path.
class FaultyPortalObject : public QDBusVirtualObject {
public:
    enum class Answer { never, garbage };
    explicit FaultyPortalObject(Answer answer) : answer_(answer) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        members_ << message.member();
        if (answer_ == Answer::never) {
            message.setDelayedReply(true);
            held_ << message;
            return true;
        }
        connection.send(message.createReply(QStringLiteral("<not a request>")));
        return true;
    }

    qsizetype calls(const QString& member) const { return members_.count(member); }

private:
    Answer answer_;
    QList<QDBusMessage> held_;
    QStringList members_;
};

TEST(DesktopPortalGlobalShortcutsFaultTest, AMissingSilentOrGarbledPortalIsUnavailableWithinTheLimit)
{
    test::PrivateSessionBus bus;
    QDBusConnection client = bus.connect(QStringLiteral("shortcuts-client"));
    ASSERT_TRUE(client.isConnected());
    const DesktopPortalGlobalShortcuts::Timing quick{1500ms, 1500ms, 1000ms, 600s, 500ms};
    const struct {
        const char* name;
        std::optional<FaultyPortalObject::Answer> portal;
    } cases[] = {
        {"no portal on the bus", std::nullopt},
        {"a portal that never answers", FaultyPortalObject::Answer::never},
        {"a portal that answers garbage", FaultyPortalObject::Answer::garbage},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        QDBusConnection portal = bus.connect(QString::fromLatin1(each.name));
        FaultyPortalObject object(each.portal.value_or(FaultyPortalObject::Answer::never));
        if (each.portal) {
            ASSERT_TRUE(portal.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     &object));
            ASSERT_TRUE(portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        }
        DesktopPortalGlobalShortcuts shortcuts(client, quick);
        QElapsedTimer clock;
        clock.start();
        shortcuts.setShortcuts({{dictation, QStringLiteral("Start and stop dictation"),
                                 QStringLiteral("CTRL+SHIFT+space")}});
        // The program goes on meanwhile: nothing here waits on the portal.
        EXPECT_LT(clock.elapsed(), 1000);
        ASSERT_TRUE(test::waitUntil(
            [&] { return shortcuts.state() == DesktopPortalGlobalShortcuts::State::unavailable; }, 60s))
            << int(shortcuts.state());
        EXPECT_LT(clock.elapsed(), 30000);
        EXPECT_FALSE(shortcuts.reason().isEmpty());
        if (each.portal) {
            portal.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
            portal.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        }
    }
}

// A portal the bus is still starting answers none of the first calls: the session is asked for
// a few times, and asked for again when a portal next takes the name.
TEST(DesktopPortalGlobalShortcutsFaultTest, AnUnansweredSessionIsAskedForAgainAndWhenAPortalAppears)
{
    const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    test::PrivateSessionBus bus;
    QDBusConnection client = bus.connect(QStringLiteral("shortcuts-client"));
    ASSERT_TRUE(client.isConnected());
    const DesktopPortalGlobalShortcuts::Timing quick{1500ms, 1500ms, 1000ms, 600s, 500ms};
    QDBusConnection starting = bus.connect(QStringLiteral("a portal still starting"));
    FaultyPortalObject silent(FaultyPortalObject::Answer::never);
    ASSERT_TRUE(starting.registerVirtualObject(path, &silent));
    ASSERT_TRUE(starting.registerService(service));

    DesktopPortalGlobalShortcuts shortcuts(client, quick);
    shortcuts.setShortcuts({{dictation, QStringLiteral("Start and stop dictation"),
                             QStringLiteral("CTRL+SHIFT+space")}});
    ASSERT_TRUE(test::waitUntil(
        [&] { return shortcuts.state() == DesktopPortalGlobalShortcuts::State::unavailable; }, 60s))
        << int(shortcuts.state());
    EXPECT_EQ(silent.calls(QStringLiteral("CreateSession")), 3);

    // Its name goes to a portal that came up since: that one is asked at once.
    starting.unregisterService(service);
    QDBusConnection later = bus.connect(QStringLiteral("a portal that came up later"));
    FaultyPortalObject latecomer(FaultyPortalObject::Answer::never);
    ASSERT_TRUE(later.registerVirtualObject(path, &latecomer));
    ASSERT_TRUE(later.registerService(service));
    EXPECT_TRUE(test::waitUntil(
        [&] { return latecomer.calls(QStringLiteral("CreateSession")) >= 1; }, 30s));
    EXPECT_EQ(silent.calls(QStringLiteral("CreateSession")), 3);
}

// What the portal says of its GlobalShortcuts interface decides whether a session is asked for:
// a portal without the interface, or with a version older than the calls the client makes, is
// unavailable with the reason, and a newer one is called as the one the client knows.
TEST(DesktopPortalGlobalShortcutsVersionTest, APortalWithoutTheInterfaceOrTooOldIsNotAskedForASession)
{
    using test::VersionedShortcutsPortal;
    const DesktopPortalGlobalShortcuts::Timing quick{1500ms, 1500ms, 1000ms, 600s, 500ms};
    const struct {
        const char* name;
        std::optional<quint32> version;
        bool asksForASession;
        const char* reason;
    } cases[] = {
        {"a portal without the interface", std::nullopt, false,
         "the desktop portal has no global shortcuts"},
        {"version too old", 0u, false,
         "its global shortcuts are version 0, older than the version 1 Rezuror needs"},
        {"the version the client calls", 1u, true, ""},
        {"a newer version", 2u, true, ""},
    };
    test::PrivateSessionBus bus;
    QDBusConnection client = bus.connect(QStringLiteral("shortcuts-client"));
    ASSERT_TRUE(client.isConnected());
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        QDBusConnection portal = bus.connect(QString::fromLatin1(each.name));
        VersionedShortcutsPortal object(each.version);
        ASSERT_TRUE(portal.registerVirtualObject(VersionedShortcutsPortal::path, &object));
        ASSERT_TRUE(portal.registerService(VersionedShortcutsPortal::service));

        DesktopPortalGlobalShortcuts shortcuts(client, quick);
        shortcuts.setShortcuts({{dictation, QStringLiteral("Start and stop dictation"),
                                 QStringLiteral("CTRL+SHIFT+space")}});
        if (each.asksForASession) {
            EXPECT_TRUE(test::waitUntil([&] { return object.calls(QStringLiteral("CreateSession")) >= 1; },
                                        60s));
            EXPECT_NE(shortcuts.state(), DesktopPortalGlobalShortcuts::State::unavailable)
                << shortcuts.reason().toStdString();
        } else {
            ASSERT_TRUE(test::waitUntil(
                [&] { return shortcuts.state() == DesktopPortalGlobalShortcuts::State::unavailable; },
                60s))
                << int(shortcuts.state());
            EXPECT_EQ(shortcuts.reason().toStdString(), each.reason);
            EXPECT_EQ(object.calls(QStringLiteral("CreateSession")), 0);
            EXPECT_EQ(object.calls(QStringLiteral("BindShortcuts")), 0);
        }
        EXPECT_EQ(object.calls(QStringLiteral("Get")), 1);
        portal.unregisterService(VersionedShortcutsPortal::service);
        portal.unregisterObject(VersionedShortcutsPortal::path);
    }
}

} // namespace
} // namespace rezuror::platform
