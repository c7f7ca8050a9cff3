// The shortcuts as the desktop portal binds them, against the real portal frontend and the
// tests' stand-in backend: the set the portal session holds follows the registrations (Escape
// only while registered), the user's combination is the preferred trigger, edges reach the
// callbacks of what is registered only, and a refusal is the user's problem to read.
#include "app/DesktopPortalGlobalHotkeyRegistrar.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "platform/hotkeys/DesktopPortalGlobalShortcuts.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/EventLoopWait.h"
#include "support/PortalStandIn.h"
#include "support/PrivateSessionBus.h"
#include "support/TestServices.h"
#include "support/VersionedShortcutsPortal.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonObject>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using platform::DesktopPortalGlobalShortcuts;
using Registrar = DesktopPortalGlobalHotkeyRegistrar;

// The modifiers come out in the fixed order CTRL, SHIFT, ALT, LOGO however the hotkey lists them,
// with option written as ALT and command as LOGO. The key comes last, letters in lower case, and
// without modifiers there is no plus sign.
TEST(DesktopPortalHotkeyRegistrarTest, TheCombinationIsWrittenInThePortalsShortcutNotation)
{
    const struct {
        const char* name;
        DictationHotkey hotkey;
        const char* trigger;
    } cases[] = {
        {"the default", DictationHotkey::defaultDictationHotkey(), "CTRL+SHIFT+space"},
        {"every modifier and a letter",
         {DictationHotkeyKey::k, HotkeyModifiers(HotkeyModifiers::command | HotkeyModifiers::option |
                                                 HotkeyModifiers::control | HotkeyModifiers::shift)},
         "CTRL+SHIFT+ALT+LOGO+k"},
        {"a letter alone", {DictationHotkeyKey::d, HotkeyModifiers()}, "d"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(Registrar::preferredTrigger(each.hotkey).toStdString(), each.trigger);
    }
}

TEST(DesktopPortalHotkeyRegistrarTest, WithoutPortalShortcutsTheFallbackTakesEveryRegistration)
{
    // No bus at all: the portal can bind nothing, and the X11 hot keys serve instead.
    DesktopPortalGlobalShortcuts shortcuts(QDBusConnection(QStringLiteral("not-connected")));
    // Stands in for the X server's key grabs and records what is registered. The registrar below
    // refers to the objects declared before it, so it has to be declared last and destroyed first.
    platform::InMemoryGlobalHotKeys hotKeys;
    X11GlobalHotkeyRegistrar fallback(hotKeys);
    Registrar registrar(shortcuts, &fallback);
    int changes = 0;
    registrar.setChangeHandler([&] { ++changes; });
    int downs = 0;
    // Success here only means that the registration was taken. Whether the portal or the fallback
    // serves it is settled by the wait below.
    ASSERT_TRUE(registrar.registerHotkey(DictationHotkey::defaultDictationHotkey(), [&] { ++downs; }, [] {})
                    .isSuccess());
    ASSERT_TRUE(test::waitUntil([&] { return registrar.isUsingFallback(); }, 30s));
    EXPECT_GT(changes, 0);
    // The fallback holds the key although registerHotkey was called only once: the registrar
    // passed the existing registration on.
    EXPECT_EQ(hotKeys.registrations().size(), 1u);
    EXPECT_FALSE(registrar.problem().has_value());
    EXPECT_FALSE(registrar.grantedDisplayString().has_value());

    // From now on the fallback answers, and what it refuses is the problem.
    hotKeys.setRegistrationFailure(QStringLiteral("X error 10"));
    // With the fallback in use, a refusal is returned by the call itself, and the same message is
    // kept as the problem.
    const auto refused =
        registrar.registerHotkey(DictationHotkey::defaultDictationHotkey(), [] {}, [] {});
    EXPECT_FALSE(refused.isSuccess());
    ASSERT_TRUE(registrar.problem().has_value());
    EXPECT_EQ(*registrar.problem(), refused.message);
    hotKeys.setRegistrationFailure(std::nullopt);
    // Unregistering has to reach the fallback too, or the key would stay taken.
    registrar.unregister();
    EXPECT_TRUE(hotKeys.registrations().empty());
}

// A portal whose global shortcuts are too old to call binds nothing: on Wayland alone the user
// is told to bind a key that runs the command line, and under Xwayland the X11 keys serve.
TEST(DesktopPortalHotkeyRegistrarTest, APortalTooOldForTheShortcutsOffersTheCommandLineOrTheX11Keys)
{
    test::PrivateSessionBus bus;
    // Client and portal use separate connections, so the calls cross the bus as they would between
    // two programs.
    QDBusConnection client = bus.connect(QStringLiteral("registrar-client"));
    QDBusConnection portal = bus.connect(QStringLiteral("old-portal"));
    ASSERT_TRUE(client.isConnected());
    test::VersionedShortcutsPortal object(0u);
    // The object is registered before the service name, so whoever sees the name can already reach
    // the object.
    ASSERT_TRUE(portal.registerVirtualObject(test::VersionedShortcutsPortal::path, &object));
    ASSERT_TRUE(portal.registerService(test::VersionedShortcutsPortal::service));
    for (const bool xwayland : {false, true}) {
        SCOPED_TRACE(xwayland ? "under Xwayland" : "on Wayland alone");
        DesktopPortalGlobalShortcuts shortcuts(client);
        platform::InMemoryGlobalHotKeys hotKeys;
        X11GlobalHotkeyRegistrar fallback(hotKeys);
        // A null fallback is the case of Wayland alone, where no X11 keys can take over.
        Registrar registrar(shortcuts, xwayland ? &fallback : nullptr);
        ASSERT_TRUE(registrar.registerHotkey(DictationHotkey::defaultDictationHotkey(), [] {}, [] {})
                        .isSuccess());
        // Waits on the shortcuts' own state, which both passes reach; the registrar's reaction to
        // it differs and is checked below.
        ASSERT_TRUE(test::waitUntil(
            [&] { return shortcuts.state() == DesktopPortalGlobalShortcuts::State::unavailable; }, 60s));
        EXPECT_FALSE(registrar.grantedDisplayString().has_value());
        if (xwayland) {
            EXPECT_TRUE(registrar.isUsingFallback());
            EXPECT_EQ(hotKeys.registrations().size(), 1u);
            EXPECT_FALSE(registrar.problem().has_value());
        } else {
            // With nothing to fall back on, the problem text has to carry the help: the version
            // that was found and the command to bind instead.
            ASSERT_TRUE(registrar.problem().has_value());
            EXPECT_TRUE(registrar.problem()->contains(QStringLiteral("version 0")))
                << registrar.problem()->toStdString();
            EXPECT_TRUE(registrar.problem()->contains(QStringLiteral("rezuror --dictation-press")))
                << registrar.problem()->toStdString();
            EXPECT_TRUE(hotKeys.registrations().empty());
        }
        registrar.unregister();
    }
    // Counted over both passes: the version alone rules the portal out, so no session is ever
    // asked for.
    EXPECT_EQ(object.calls(QStringLiteral("CreateSession")), 0);
    // Taken down in the reverse order of setting up, so the name never stands without its object.
    portal.unregisterService(test::VersionedShortcutsPortal::service);
    portal.unregisterObject(test::VersionedShortcutsPortal::path);
}

class DesktopPortalHotkeyRegistrarPortalTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DESKTOP_PORTAL();
        standIn.reset();
        shortcuts = std::make_unique<DesktopPortalGlobalShortcuts>(QDBusConnection::sessionBus());
        registrar = std::make_unique<Registrar>(*shortcuts);
        registrar->setChangeHandler([this] { ++changes; });
    }
    void TearDown() override
    {
        registrar.reset();
        shortcuts.reset();
        standIn.reset();
    }

    // The shortcut ids of the latest bind, once the portal bound them.
    QStringList boundIDs()
    {
        // A changed set is bound anew as a whole, so the last request describes the current one.
        // Each shortcut in it is an array of the id followed by its options, hence at(0).
        const QJsonArray binds = standIn.requests(QStringLiteral("GlobalShortcuts.BindShortcuts"));
        if (binds.isEmpty())
            return {};
        QStringList ids;
        for (const auto& shortcut : binds.last().toObject().value(QStringLiteral("shortcuts")).toArray())
            ids << shortcut.toArray().at(0).toString();
        return ids;
    }
    bool waitUntilBound(const QStringList& ids)
    {
        // Both conditions are needed: the request is on record at the backend before the client
        // has heard the answer, so matching ids alone could be too early. The ids are compared in
        // order.
        return test::waitUntil(
            [&] {
                return boundIDs() == ids
                    && shortcuts->state() == DesktopPortalGlobalShortcuts::State::bound;
            },
            60s);
    }
    // Activates `id` until the portal reached a session with it.
    bool activateBound(const QString& id)
    {
        // Tries again while no session has the shortcut and stops at the first activation that
        // reaches one. The callback therefore runs once, and the tests can expect exact counts.
        return test::waitUntil([&] { return standIn.activate(id) > 0; }, 60s);
    }

    test::PortalStandIn standIn;
    std::unique_ptr<DesktopPortalGlobalShortcuts> shortcuts;
    std::unique_ptr<Registrar> registrar;
    int changes = 0;
};

TEST_F(DesktopPortalHotkeyRegistrarPortalTest, TheBoundSetFollowsTheRegistrationsAndEscapeJoinsOnlyWhileRegistered)
{
    int downs = 0;
    int ups = 0;
    int cancels = 0;
    // Control and option are written as CTRL and ALT, which gives the "CTRL+ALT+d" expected below.
    const DictationHotkey hotkey{DictationHotkeyKey::d, HotkeyModifiers(HotkeyModifiers::control |
                                                                        HotkeyModifiers::option)};
    ASSERT_TRUE(registrar->registerHotkey(hotkey, [&] { ++downs; }, [&] { ++ups; }).isSuccess());
    ASSERT_TRUE(waitUntilBound({Registrar::dictationShortcutID}));
    // Waited for separately, as the granted trigger may reach the registrar later than the bound
    // state shows.
    ASSERT_TRUE(test::waitUntil([&] { return registrar->grantedDisplayString().has_value(); }, 60s));
    EXPECT_EQ(*registrar->grantedDisplayString(), QStringLiteral("CTRL+ALT+d"));
    EXPECT_FALSE(registrar->problem().has_value());
    EXPECT_GT(changes, 0);

    ASSERT_TRUE(activateBound(Registrar::dictationShortcutID));
    standIn.deactivate(Registrar::dictationShortcutID);
    // Each edge crosses the bus on its own, so both counters are waited for together; the press
    // and the release must each arrive exactly once.
    EXPECT_TRUE(test::waitUntil([&] { return downs == 1 && ups == 1; }, 60s));

    ASSERT_TRUE(registrar->registerCancelHotkey([&] { ++cancels; }).isSuccess());
    // The new request repeats the dictation shortcut, since it replaces the whole set and leaving
    // it out would drop it.
    ASSERT_TRUE(waitUntilBound({Registrar::dictationShortcutID, Registrar::cancelShortcutID}));
    const QJsonArray binds = standIn.requests(QStringLiteral("GlobalShortcuts.BindShortcuts"));
    // Reads entry 1 of the set, the cancel shortcut after dictation at 0, and within it element 1,
    // the options that follow the id.
    EXPECT_EQ(binds.last().toObject().value(QStringLiteral("shortcuts")).toArray().at(1).toArray()
                  .at(1).toObject().value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("Escape"));
    ASSERT_TRUE(activateBound(Registrar::cancelShortcutID));
    EXPECT_TRUE(test::waitUntil([&] { return cancels == 1; }, 60s));

    // Without Escape the set is the dictation shortcut again, and the key is the others'.
    registrar->unregisterCancelHotkey();
    EXPECT_TRUE(waitUntilBound({Registrar::dictationShortcutID}));
    // There is no Fn key to bind.
    EXPECT_FALSE(registrar->registerFunctionHotkey([] {}, [] {}).isSuccess());
}

TEST_F(DesktopPortalHotkeyRegistrarPortalTest, ARefusedBindIsAProblemThatSaysWhatToDo)
{
    // A response other than 0 makes the portal's answer a refusal.
    standIn.setBindResponse(1);
    // The registration still succeeds, because the desktop answers only later. The refusal shows
    // up in problem(), so callers cannot rely on the returned result alone.
    ASSERT_TRUE(registrar->registerHotkey(DictationHotkey::defaultDictationHotkey(), [] {}, [] {})
                    .isSuccess());
    ASSERT_TRUE(test::waitUntil([&] { return registrar->problem().has_value(); }, 60s));
    EXPECT_TRUE(registrar->problem()->startsWith(QStringLiteral("The desktop did not grant Rezuror's shortcut")))
        << registrar->problem()->toStdString();
    EXPECT_TRUE(registrar->problem()->contains(QStringLiteral("rezuror --dictation-toggle")));
    // Nothing was granted, so there must be no combination to show to the user as if it worked.
    EXPECT_FALSE(registrar->grantedDisplayString().has_value());
}

} // namespace
} // namespace rezuror
