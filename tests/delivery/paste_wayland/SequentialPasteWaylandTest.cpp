// Sequential paste in a Wayland session of the headless test desktop (sway): the shortcut
// comes from the desktop portal (the real frontend, the tests' stand-in backend pressing it),
// and each press puts the next text of the history on the clipboard the composition root owns
// there, through the compositor's data-control protocol; another program (wl-paste, with no
// window and no focus) reads it at the moment the paste keys go out.
#include "app/DesktopPortalGlobalHotkeyRegistrar.h"
#include "app/KnownHotkeyConflictChecker.h"
#include "delivery/ClipboardHistory.h"
#include "delivery/ClipboardHistorySequentialPaste.h"
#include "delivery/SystemAccessibilityPermissionController.h"
#include "delivery/SystemTranscriptionOutputHandler.h"
#include "delivery/UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore.h"
#include "delivery/UserDefaultsClipboardHistorySequentialPasteSettingsStore.h"
#include "delivery/UserDefaultsClipboardHistoryStore.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/hotkeys/DesktopPortalGlobalShortcuts.h"
#include "platform/input/InMemoryPasteKeystrokeSynthesizer.h"
#include "platform/input/RemoteDesktopPortalPasteKeystrokeSynthesizer.h"
#include "platform/pasteboard/WaylandDataControlPasteboard.h"
#include "ui/CompositionRoot.h"

#include "support/EventLoopWait.h"
#include "support/PortalStandIn.h"
#include "support/TestServices.h"

#include "../RecordingAlertPresenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace rezuror;
using namespace std::chrono_literals;
using test::waitUntil;

namespace {

const QDateTime start = QDateTime(QDate(2026, 12, 15), QTime(4, 0, 0), Qt::UTC);

QProcessEnvironment theWaylandDesktop()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), test::waylandDisplayPath());
    return environment;
}

// Another client's paste, read while this thread waits outside its event loop (as the GUI
// thread is while it sends the paste keys); empty when it got nothing.
QString pastedByAnotherClient()
{
    QProcess paste;
    paste.setProcessEnvironment(theWaylandDesktop());
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    if (!paste.waitForFinished(30'000)) {
        paste.kill();
        paste.waitForFinished();
        return {};
    }
    return QString::fromUtf8(paste.readAllStandardOutput());
}

// The clipboard history of three texts and sequential paste as the program builds them on
// this desktop, over the paste keys given, its shortcut bound through the portal.
class SequentialPasteOnTheDesktop {
public:
    explicit SequentialPasteOnTheDesktop(platform::PasteKeystrokeSynthesizer& keystrokes)
        : output(*pasteboard, keystrokes), permission(keystrokes)
    {
        historySettings.saveClipboardHistoryEnabled(true);
        QList<ClipboardHistoryEntry> entries;
        for (const char* text : {"third ✓", "second", "first"}) { // newest first
            entries.append({QUuid::createUuid(), QString::fromUtf8(text),
                            DictationProcessingMode::offline, start, false});
        }
        historyStore.saveClipboardHistoryEntries(entries);
        history.load();
        hotkeyStore.saveSequentialPasteHotkey(
            DictationHotkey{DictationHotkeyKey::p,
                            HotkeyModifiers(HotkeyModifiers::control | HotkeyModifiers::option)});
    }

    // Whether the shortcut was bound through the portal.
    bool started()
    {
        sequentialPaste.start();
        return waitUntil(
            [&] { return shortcuts.state() == platform::DesktopPortalGlobalShortcuts::State::bound; },
            60s);
    }

    // The portal's press of the shortcut, as the desktop sends it; whether it reached us.
    static bool pressOnce(test::PortalStandIn& standIn)
    {
        const bool reached = waitUntil(
            [&] {
                return standIn.activate(DesktopPortalGlobalHotkeyRegistrar::sequentialPasteShortcutID) >
                       0;
            },
            60s);
        standIn.deactivate(DesktopPortalGlobalHotkeyRegistrar::sequentialPasteShortcutID);
        return reached;
    }

    platform::InMemoryUserDefaults defaults;
    UserDefaultsClipboardHistoryStore historyStore{defaults};
    UserDefaultsClipboardHistorySettingsStore historySettings{defaults};
    QDateTime now = start;
    ClipboardHistory history{historyStore, historySettings, [] { return start; }};
    UserDefaultsClipboardHistorySequentialPasteSettingsStore timeoutStore{defaults};
    UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore hotkeyStore{defaults};
    platform::DesktopPortalGlobalShortcuts shortcuts{QDBusConnection::sessionBus()};
    DesktopPortalGlobalHotkeyRegistrar registrar{shortcuts};
    KnownHotkeyConflictChecker conflicts;
    // The clipboard the program takes on this desktop.
    const std::shared_ptr<platform::Pasteboard> pasteboard =
        PlatformServices::systemPasteboard(theWaylandDesktop());
    SystemTranscriptionOutputHandler output;
    SystemAccessibilityPermissionController permission;
    test::RecordingAlertPresenter alerts;
    ClipboardHistorySequentialPaste sequentialPaste{ClipboardHistorySequentialPaste::Services{
        history, timeoutStore, hotkeyStore, registrar, conflicts, output, permission, alerts, [] {},
        [this] { return now; }}};
};

} // namespace

TEST(SequentialPasteWayland, EachPortalPressPutsTheNextHistoryTextOnTheClipboardBeforeThePasteKeys)
{
    REZUROR_REQUIRE_WAYLAND();
    REZUROR_REQUIRE_DESKTOP_PORTAL();
    test::PortalStandIn standIn;
    standIn.reset();

    // The paste keys of a Wayland session are not this test's: it counts them, and at each
    // one another program reads the clipboard as the target would.
    platform::InMemoryPasteKeystrokeSynthesizer keystrokes;
    QStringList pastedAtTheKeys;
    keystrokes.setOnPaste([&] { pastedAtTheKeys << pastedByAnotherClient(); });
    SequentialPasteOnTheDesktop desktop(keystrokes);
    ASSERT_NE(dynamic_cast<platform::WaylandDataControlPasteboard*>(desktop.pasteboard.get()), nullptr);
    ASSERT_TRUE(desktop.started());

    const auto press = [&](const QString& expected) {
        const qsizetype before = pastedAtTheKeys.size();
        const bool reached = SequentialPasteOnTheDesktop::pressOnce(standIn);
        const bool pasted = waitUntil([&] { return pastedAtTheKeys.size() > before; }, 60s);
        return reached && pasted && pastedAtTheKeys.last() == expected;
    };

    EXPECT_TRUE(press(QStringLiteral("third ✓"))) << pastedAtTheKeys.join(u'|').toStdString();
    desktop.now = start.addSecs(20);
    EXPECT_TRUE(press(QStringLiteral("second"))) << pastedAtTheKeys.join(u'|').toStdString();
    desktop.now = start.addSecs(40);
    EXPECT_TRUE(press(QStringLiteral("first"))) << pastedAtTheKeys.join(u'|').toStdString();
    // 61 s after the last text (time-out one minute): the run starts again from the newest.
    desktop.now = start.addSecs(101);
    EXPECT_TRUE(press(QStringLiteral("third ✓"))) << pastedAtTheKeys.join(u'|').toStdString();
    EXPECT_EQ(keystrokes.postedCount(), 4);
    // The clipboard still holds the last text for any program once the keys are sent.
    EXPECT_EQ(pastedByAnotherClient(), QStringLiteral("third ✓"));
}

// A desktop that asks its user for the paste keys (the portal's remote desktop) shows its
// dialog at the first press: the text is on the clipboard at once, and the keys wait for the
// answer on the event loop, which turns meanwhile; a press meanwhile takes the next text, and
// once the user grants the keys one paste goes out, of that text.
TEST(SequentialPasteWayland, ThePasteKeysADesktopAsksItsUserForFollowTheAnswerAndTheLastPress)
{
    REZUROR_REQUIRE_WAYLAND();
    REZUROR_REQUIRE_DESKTOP_PORTAL();
    test::PortalStandIn standIn;
    standIn.reset();
    standIn.setStartAnswered(false);
    // The bus hands signals on only once the event loop has run, as in the program.
    QCoreApplication::processEvents();
    platform::RemoteDesktopPortalPasteKeystrokeSynthesizer keystrokes(
        QDBusConnection::sessionBus(), {}, {});
    SequentialPasteOnTheDesktop desktop(keystrokes);
    ASSERT_TRUE(desktop.started());
    const auto keysHanded = [&] {
        return standIn.requests(QStringLiteral("RemoteDesktop.NotifyKeyboardKeycode")).size();
    };

    ASSERT_TRUE(SequentialPasteOnTheDesktop::pressOnce(standIn));
    ASSERT_TRUE(waitUntil(
        [&] { return standIn.requests(QStringLiteral("RemoteDesktop.Start")).size() == 1; }, 60s))
        << "the desktop was not asked";
    EXPECT_TRUE(waitUntil([&] { return pastedByAnotherClient() == QStringLiteral("third ✓"); }, 30s));
    // The next press while the dialog waits: its text on the clipboard, no second dialog.
    desktop.now = start.addSecs(20);
    ASSERT_TRUE(SequentialPasteOnTheDesktop::pressOnce(standIn));
    EXPECT_TRUE(waitUntil([&] { return pastedByAnotherClient() == QStringLiteral("second"); }, 30s));
    EXPECT_EQ(keysHanded(), 0) << "keys went out before the grant";

    EXPECT_EQ(standIn.answerStarts(), 1u);
    ASSERT_TRUE(waitUntil([&] { return keysHanded() >= 4; }, 60s)) << keysHanded() << " keys";
    // Nothing more comes for the two presses: one Ctrl+V, of the text on the clipboard.
    ASSERT_TRUE(waitUntil(
        [&] {
            return standIn.requests(QStringLiteral("RemoteDesktop.Start")).size() == 1 &&
                   pastedByAnotherClient() == QStringLiteral("second");
        },
        30s));
    EXPECT_EQ(keysHanded(), 4);
    EXPECT_TRUE(desktop.alerts.presented.empty());
}
