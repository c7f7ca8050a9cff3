#include "platform/input/XTestPasteKeystrokeSynthesizer.h"
#include "platform/hotkeys/HotKeyKeyCodes.h"
#include "platform/hotkeys/HotKeyModifierMask.h"
#include "platform/hotkeys/X11GlobalHotKeys.h"
#include "platform/pasteboard/QtClipboardPasteboard.h"

#include "support/EventLoopWait.h"
#include "support/TestServices.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <poll.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using rezuror::platform::HotKeyEventKind;
using rezuror::platform::HotKeyID;
using rezuror::platform::PasteShortcut;
using rezuror::platform::X11GlobalHotKeys;
namespace HotKeyModifierMask = rezuror::platform::HotKeyModifierMask;
using rezuror::platform::QtClipboardPasteboard;
using rezuror::platform::XTestPasteKeystrokeSynthesizer;
using rezuror::test::waitUntil;

namespace {

// A display connection of the test's own, playing the user's keyboard.
class UserKeyboard {
public:
    UserKeyboard() : display_(XOpenDisplay(nullptr)) {}
    ~UserKeyboard()
    {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    bool isOpen() const { return display_ != nullptr; }

    void press(KeySym keysym) { send(keysym, True); }
    void release(KeySym keysym) { send(keysym, False); }
    bool isDown(KeySym keysym)
    {
        char keys[32] = {};
        XQueryKeymap(display_, keys);
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        return (keys[code / 8] & (1 << (code % 8))) != 0;
    }

private:
    void send(KeySym keysym, Bool down)
    {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down, CurrentTime);
        XSync(display_, False);
    }
    Display* display_;
};

// A user who lets go of a key the moment the server lets go of it (as the paste's own release
// does): the user's release comes while the paste is still under way. Runs on a thread and
// display connection of its own, so that it answers while the paste's call has not returned.
class LetGoDuringThePaste {
public:
    explicit LetGoDuringThePaste(KeySym keysym) : display_(XOpenDisplay(nullptr))
    {
        if (display_ == nullptr) {
            return;
        }
        int opcode = 0;
        int event = 0;
        int error = 0;
        int major = 2;
        int minor = 0;
        if (!XQueryExtension(display_, "XInputExtension", &opcode, &event, &error)
            || XIQueryVersion(display_, &major, &minor) != Success) {
            return;
        }
        code_ = XKeysymToKeycode(display_, keysym);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyRelease);
        XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
        // Selected before the paste starts: its first release is seen.
        XSync(display_, False);
        armed_ = true;
        thread_ = std::thread([this] { letGoOnTheFirstRelease(); });
    }
    ~LetGoDuringThePaste()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    bool isArmed() const { return armed_; }
    // Waits until the user has let go (or gave up waiting for the paste's release).
    bool letGo()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
        return letGo_;
    }

private:
    void letGoOnTheFirstRelease()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                XGenericEventCookie* cookie = &event.xcookie;
                if (cookie->type != GenericEvent || !XGetEventData(display_, cookie)) {
                    continue;
                }
                const bool theKey = cookie->evtype == XI_RawKeyRelease
                                    && static_cast<const XIRawEvent*>(cookie->data)->detail == code_;
                XFreeEventData(display_, cookie);
                if (theKey) {
                    XTestFakeKeyEvent(display_, code_, False, CurrentTime);
                    XSync(display_, False);
                    letGo_ = true;
                    return;
                }
            }
            pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
            poll(&descriptor, 1, 200);
        }
    }

    Display* display_;
    KeyCode code_ = 0;
    bool armed_ = false;
    std::atomic<bool> letGo_ = false;
    std::thread thread_;
};

class FocusedLineEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        edit_.resize(300, 40);
        edit_.show();
        edit_.activateWindow();
        edit_.setFocus();
        ASSERT_TRUE(waitUntil(
            [&] { return QApplication::focusWidget() == &edit_ && edit_.isActiveWindow(); }));
    }
    QLineEdit edit_;
};

} // namespace

TEST_F(FocusedLineEdit, ControlVPastesThePasteboardIntoTheFocusedField)
{
    QtClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("pasted by keystroke")));
    XTestPasteKeystrokeSynthesizer keystrokes;
    ASSERT_TRUE(keystrokes.isAvailable());

    ASSERT_TRUE(keystrokes.postPasteKeystroke(PasteShortcut::controlV));
    EXPECT_TRUE(waitUntil([&] { return edit_.text() == QStringLiteral("pasted by keystroke"); }))
        << edit_.text().toStdString();
}

TEST_F(FocusedLineEdit, ModifiersTheUserStillHoldsAreReleasedForThePasteAndHeldAgainAfterIt)
{
    QtClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("clean paste")));
    UserKeyboard user;
    ASSERT_TRUE(user.isOpen());
    // Shift and Alt held from a hotkey: Ctrl+Shift+Alt+V is no paste in a line edit.
    user.press(XK_Shift_L);
    user.press(XK_Alt_L);
    ASSERT_TRUE(user.isDown(XK_Shift_L));

    XTestPasteKeystrokeSynthesizer keystrokes;
    ASSERT_TRUE(keystrokes.postPasteKeystroke(PasteShortcut::controlV));
    EXPECT_TRUE(waitUntil([&] { return edit_.text() == QStringLiteral("clean paste"); }))
        << edit_.text().toStdString();
    // The user still holds them: they are down again, and the paste's own Control is not.
    EXPECT_TRUE(user.isDown(XK_Shift_L));
    EXPECT_TRUE(user.isDown(XK_Alt_L));
    EXPECT_FALSE(user.isDown(XK_Control_L));
    user.release(XK_Alt_L);
    user.release(XK_Shift_L);
}

TEST_F(FocusedLineEdit, AModifierTheUserLetsGoOfDuringThePasteStaysUp)
{
    QtClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("let go")));
    UserKeyboard user;
    ASSERT_TRUE(user.isOpen());
    XTestPasteKeystrokeSynthesizer keystrokes;
    ASSERT_TRUE(keystrokes.isAvailable());
    // The user's release may land anywhere in the burst: several pastes give it several
    // chances to land between the paste's release of the key and its press again.
    QString expected;
    for (int paste = 1; paste <= 12; ++paste) {
        SCOPED_TRACE(paste);
        user.press(XK_Shift_L);
        ASSERT_TRUE(user.isDown(XK_Shift_L));
        LetGoDuringThePaste shiftLetGo(XK_Shift_L);
        ASSERT_TRUE(shiftLetGo.isArmed());

        ASSERT_TRUE(keystrokes.postPasteKeystroke(PasteShortcut::controlV));
        ASSERT_TRUE(shiftLetGo.letGo()) << "the paste never let go of Shift";
        expected += QStringLiteral("let go");
        EXPECT_TRUE(waitUntil([&] { return edit_.text() == expected; }))
            << edit_.text().toStdString();
        // The user let go last: Shift is up, and stays up.
        EXPECT_FALSE(user.isDown(XK_Shift_L)) << "Shift is stuck down after the paste";
        if (user.isDown(XK_Shift_L)) {
            user.release(XK_Shift_L);
        }
        EXPECT_FALSE(user.isDown(XK_Control_L));
    }
}

TEST_F(FocusedLineEdit, AHeldKeyOfAGrabbedShortcutDoesNotSwallowThePaste)
{
    QtClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("after the shortcut")));
    UserKeyboard user;
    ASSERT_TRUE(user.isOpen());
    // Another client grabs Super+P, as a global shortcut does; holding it activates the grab.
    Display* grabber = XOpenDisplay(nullptr);
    ASSERT_NE(grabber, nullptr);
    const KeyCode p = XKeysymToKeycode(grabber, XK_p);
    XGrabKey(grabber, p, AnyModifier, DefaultRootWindow(grabber), True, GrabModeAsync,
             GrabModeAsync);
    XSync(grabber, False);
    user.press(XK_Super_L);
    user.press(XK_p);

    XTestPasteKeystrokeSynthesizer keystrokes;
    ASSERT_TRUE(keystrokes.postPasteKeystroke(PasteShortcut::controlV));
    EXPECT_TRUE(waitUntil([&] { return edit_.text() == QStringLiteral("after the shortcut"); }))
        << edit_.text().toStdString();
    // Held again, under its modifier: the grab has the shortcut back and the field got no "p".
    EXPECT_TRUE(user.isDown(XK_p));
    EXPECT_TRUE(user.isDown(XK_Super_L));
    user.release(XK_p);
    user.release(XK_Super_L);
    XCloseDisplay(grabber);
    EXPECT_EQ(edit_.text().toStdString(), "after the shortcut");
}

TEST_F(FocusedLineEdit, AShortcutHeldAcrossThePasteStaysHeldUntilTheUserLetsGo)
{
    QtClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("first dictation")));
    X11GlobalHotKeys hotKeys;
    ASSERT_TRUE(hotKeys.isConnected());
    std::vector<HotKeyEventKind> events;
    hotKeys.installEventHandler([&](HotKeyID, HotKeyEventKind kind) { events.push_back(kind); });
    const auto registered = hotKeys.registerHotKey(
        49, // Space
        HotKeyModifierMask::control | HotKeyModifierMask::shift, HotKeyID{0x525a5252, 1});
    ASSERT_TRUE(registered.has_value());

    XTestPasteKeystrokeSynthesizer keystrokes;
    keystrokes.setSyntheticKeyFence({[&] { hotKeys.beginSyntheticKeys(); },
                                     [&] {
                                         hotKeys.endSyntheticKeys();
                                     }});
    UserKeyboard user;
    ASSERT_TRUE(user.isOpen());
    // The second dictation's shortcut is down when the first one's text is pasted.
    user.press(XK_Control_L);
    user.press(XK_Shift_L);
    user.press(XK_space);
    hotKeys.synchronize();
    ASSERT_EQ(events, std::vector<HotKeyEventKind>{HotKeyEventKind::pressed});

    ASSERT_TRUE(keystrokes.postPasteKeystroke(PasteShortcut::controlV));
    EXPECT_TRUE(waitUntil([&] { return edit_.text() == QStringLiteral("first dictation"); }))
        << edit_.text().toStdString();
    hotKeys.synchronize();
    QCoreApplication::processEvents();
    EXPECT_EQ(events, std::vector<HotKeyEventKind>{HotKeyEventKind::pressed})
        << "the paste's own key events ended or started the shortcut";
    EXPECT_TRUE(user.isDown(XK_space));
    EXPECT_TRUE(user.isDown(XK_Shift_L));

    // The user's own release ends it, and only once.
    user.release(XK_space);
    EXPECT_TRUE(waitUntil([&] {
        hotKeys.synchronize();
        return events.size() == 2;
    }));
    EXPECT_EQ(events,
              (std::vector<HotKeyEventKind>{HotKeyEventKind::pressed, HotKeyEventKind::released}));
    user.release(XK_Shift_L);
    user.release(XK_Control_L);
    // Neither the shortcut's release nor the re-pressed keys typed into the field.
    EXPECT_EQ(edit_.text().toStdString(), "first dictation");
    hotKeys.unregisterHotKey(*registered);
}

TEST_F(FocusedLineEdit, APasteWhileNothingIsHeldReportsNoShortcut)
{
    QtClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("toggle mode")));
    X11GlobalHotKeys hotKeys;
    ASSERT_TRUE(hotKeys.isConnected());
    int reported = 0;
    hotKeys.installEventHandler([&](HotKeyID, HotKeyEventKind) { ++reported; });
    // A shortcut on the paste's own keys: the program's Ctrl+V must not fire it.
    const auto registered =
        hotKeys.registerHotKey(9, HotKeyModifierMask::control, HotKeyID{0x525a5252, 2}); // V
    ASSERT_TRUE(registered.has_value());
    XTestPasteKeystrokeSynthesizer keystrokes;
    keystrokes.setSyntheticKeyFence({[&] { hotKeys.beginSyntheticKeys(); },
                                     [&] {
                                         hotKeys.endSyntheticKeys();
                                     }});

    ASSERT_TRUE(keystrokes.postPasteKeystroke(PasteShortcut::controlV));
    hotKeys.synchronize();
    QCoreApplication::processEvents();
    EXPECT_EQ(reported, 0);
    hotKeys.unregisterHotKey(*registered);
}

TEST(XTestPasteKeystrokeSynthesizer, WithoutADisplayNothingIsAvailableOrPosted)
{
    XTestPasteKeystrokeSynthesizer keystrokes(QByteArrayLiteral(":4095"));
    EXPECT_FALSE(keystrokes.isAvailable());
    EXPECT_FALSE(keystrokes.postPasteKeystroke(PasteShortcut::controlV));
}
