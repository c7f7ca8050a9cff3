/*
 * Presses a global shortcut through XTest and checks that successive presses paste the clipboard
 * history into another process's field, one entry each, newest first. The history and both
 * settings stores share one in-memory defaults object, which is filled before history.load and
 * sequentialPaste.start read it. Each press travels from the X server through the hotkey registrar
 * to the sequential paste, which sends its own Ctrl+V to the target. Time is a variable the test
 * moves by hand, so the run's time-out is reached without waiting.
 */
#include "delivery/ClipboardHistory.h"
#include "delivery/ClipboardHistorySequentialPaste.h"
#include "delivery/SystemAccessibilityPermissionController.h"
#include "delivery/SystemTranscriptionOutputHandler.h"
#include "delivery/UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore.h"
#include "delivery/UserDefaultsClipboardHistorySequentialPasteSettingsStore.h"
#include "delivery/UserDefaultsClipboardHistoryStore.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "app/KnownHotkeyConflictChecker.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/hotkeys/X11GlobalHotKeys.h"
#include "platform/input/XTestPasteKeystrokeSynthesizer.h"
#include "platform/pasteboard/QtClipboardPasteboard.h"

#include "support/EventLoopWait.h"
#include "support/TestServices.h"

#include "../RecordingAlertPresenter.h"
#include "TargetWindowProcess.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace rezuror;
using test::waitUntil;

namespace {

// One fixed moment serves as the entries' date, as the history's clock and as the origin of the
// presses' times.
const QDateTime start = QDateTime(QDate(2026, 12, 15), QTime(4, 0, 0), Qt::UTC);

// The user's hands on the keyboard, through XTest on a connection of the test's own.
class Keyboard {
public:
    // A null name opens the display given by the environment. The test has made sure of a display
    // before it builds a Keyboard, and send relies on that.
    Keyboard() : display_(XOpenDisplay(nullptr)) {}
    ~Keyboard()
    {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    void send(KeySym keysym, bool down)
    {
        // XTest takes keycodes, so the keysym is looked up in the server's present layout.
        // CurrentTime is zero here and means no delay.
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down ? True : False,
                          CurrentTime);
        // Waits until the server has processed the event, so that the keys go down and up in the
        // order of the calls.
        XSync(display_, False);
    }

private:
    Display* display_;
};

} // namespace

TEST(SequentialPasteX11, ThreePressesPasteTheHistoryNewestFirstAndTheRunRestartsAfterItsTimeOut)
{
    REZUROR_REQUIRE_DISPLAY();
    test::TargetWindowProcess target;
    ASSERT_TRUE(target.isReady());
    ASSERT_EQ(target.command(QStringLiteral("focus line")), QStringLiteral("ok"));
    ASSERT_TRUE(target.activate());

    platform::InMemoryUserDefaults defaults;
    UserDefaultsClipboardHistoryStore historyStore(defaults);
    UserDefaultsClipboardHistorySettingsStore historySettings(defaults);
    historySettings.saveClipboardHistoryEnabled(true);
    QList<ClipboardHistoryEntry> entries;
    // The trailing spaces keep the pasted entries apart, since the field is never cleared and
    // collects them all.
    for (const char* text : {"third ", "second ", "first "}) { // newest first
        entries.append({QUuid::createUuid(), QString::fromUtf8(text),
                        DictationProcessingMode::offline, start, false});
    }
    historyStore.saveClipboardHistoryEntries(entries);
    // The history's clock stays at start while the sequential paste's clock follows `now`, so the
    // entries do not age during the test.
    ClipboardHistory history(historyStore, historySettings, [] { return start; });
    history.load();

    UserDefaultsClipboardHistorySequentialPasteSettingsStore timeoutStore(defaults);
    UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore hotkeyStore(defaults);
    hotkeyStore.saveSequentialPasteHotkey(
        DictationHotkey{DictationHotkeyKey::p,
                        HotkeyModifiers(HotkeyModifiers::control | HotkeyModifiers::option)});
    platform::X11GlobalHotKeys hotKeys;
    X11GlobalHotkeyRegistrar registrar(hotKeys);
    KnownHotkeyConflictChecker conflicts;
    platform::QtClipboardPasteboard pasteboard;
    platform::XTestPasteKeystrokeSynthesizer keystrokes;
    // As in the program: the paste's own keys, which press the held shortcut again once the
    // text is in, must not count as another press.
    keystrokes.setSyntheticKeyFence(hotKeys.syntheticKeyFence());
    SystemTranscriptionOutputHandler output(pasteboard, keystrokes);
    SystemAccessibilityPermissionController permission(keystrokes);
    test::RecordingAlertPresenter alerts;
    QDateTime now = start;
    int pressesServed = 0;
    ClipboardHistorySequentialPaste sequentialPaste(ClipboardHistorySequentialPaste::Services{
        history, timeoutStore, hotkeyStore, registrar, conflicts, output, permission, alerts, [] {},
        [&] {
            // The count goes up with each reading of the clock. One press may read it more than
            // once, so the wait below asks for more than before and not for exactly one more.
            ++pressesServed;
            return now;
        }});
    sequentialPaste.start();
    // An empty warning shows that the shortcut was accepted; otherwise the presses below would
    // wait for nothing.
    ASSERT_TRUE(sequentialPaste.clipboardHistorySequentialPasteHotkeyWarningMessage().isEmpty())
        << sequentialPaste.clipboardHistorySequentialPasteHotkeyWarningMessage().toStdString();

    Keyboard keyboard;
    // The shortcut is held while its press is served, as a person's fingers are.
    const auto pressShortcut = [&](const QString& expectedField) {
        const int before = pressesServed;
        keyboard.send(XK_Control_L, true);
        keyboard.send(XK_Alt_L, true);
        keyboard.send(XK_p, true);
        // The outcomes of both waits are stored first and judged at the end, so the keys are
        // released even when a wait fails and none stays down for the next press.
        const bool served = waitUntil([&] { return pressesServed > before; });
        const bool pasted =
            waitUntil([&] { return target.fieldText(QStringLiteral("line")) == expectedField; });
        keyboard.send(XK_p, false);
        keyboard.send(XK_Alt_L, false);
        keyboard.send(XK_Control_L, false);
        return served && pasted;
    };

    EXPECT_TRUE(pressShortcut(QStringLiteral("third ")))
        << target.fieldText(QStringLiteral("line")).toStdString();
    // 20 s after the last paste is within the one-minute time-out, so the run goes on with the
    // second entry.
    now = start.addSecs(20);
    EXPECT_TRUE(pressShortcut(QStringLiteral("third second ")))
        << target.fieldText(QStringLiteral("line")).toStdString();
    now = start.addSecs(40);
    EXPECT_TRUE(pressShortcut(QStringLiteral("third second first ")))
        << target.fieldText(QStringLiteral("line")).toStdString();
    // 61 s after the last text (time-out one minute): the run starts again from the newest.
    now = start.addSecs(101);
    EXPECT_TRUE(pressShortcut(QStringLiteral("third second first third ")))
        << target.fieldText(QStringLiteral("line")).toStdString();
    EXPECT_TRUE(alerts.presented.empty());
}
