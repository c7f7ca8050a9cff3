#include "platform/input/XTestPasteKeystrokeSynthesizer.h"
#include "platform/pasteboard/QtClipboardPasteboard.h"

#include "support/EventLoopWait.h"
#include "support/TestServices.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using rezuror::platform::PasteShortcut;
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

TEST_F(FocusedLineEdit, ModifiersTheUserStillHoldsAreReleasedBeforeThePaste)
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
    EXPECT_FALSE(user.isDown(XK_Shift_L));
    EXPECT_FALSE(user.isDown(XK_Alt_L));
    EXPECT_FALSE(user.isDown(XK_Control_L));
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
    EXPECT_FALSE(user.isDown(XK_p));
    XCloseDisplay(grabber);
}

TEST(XTestPasteKeystrokeSynthesizer, WithoutADisplayNothingIsAvailableOrPosted)
{
    XTestPasteKeystrokeSynthesizer keystrokes(QByteArrayLiteral(":4095"));
    EXPECT_FALSE(keystrokes.isAvailable());
    EXPECT_FALSE(keystrokes.postPasteKeystroke(PasteShortcut::controlV));
}
