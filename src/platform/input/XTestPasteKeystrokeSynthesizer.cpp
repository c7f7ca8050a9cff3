#include "platform/input/XTestPasteKeystrokeSynthesizer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace rezuror::platform {

namespace {

Display* asDisplay(void* display)
{
    return static_cast<Display*>(display);
}

// X keycode of the key in the V position of a US layout (evdev 47 + 8): used when the
// active layout has no V keysym at all, so that applications that read the key position
// under a non-Latin layout still see their paste shortcut.
constexpr KeyCode vPositionKeycode = 55;

// Every key that is down right now, according to the server.
std::vector<KeyCode> pressedKeycodes(Display* display)
{
    std::vector<KeyCode> pressed;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (int code = 8; code < 256; ++code) {
        if ((keys[code / 8] & (1 << (code % 8))) != 0) {
            pressed.push_back(static_cast<KeyCode>(code));
        }
    }
    return pressed;
}

} // namespace

XTestPasteKeystrokeSynthesizer::XTestPasteKeystrokeSynthesizer(QByteArray displayName)
    : displayName_(std::move(displayName))
{
}

XTestPasteKeystrokeSynthesizer::~XTestPasteKeystrokeSynthesizer()
{
    if (display_ != nullptr) {
        XCloseDisplay(asDisplay(display_));
    }
}

bool XTestPasteKeystrokeSynthesizer::ensureConnected()
{
    if (display_ != nullptr) {
        return hasXTest_;
    }
    display_ = XOpenDisplay(displayName_.isEmpty() ? nullptr : displayName_.constData());
    if (display_ == nullptr) {
        return false;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    hasXTest_ =
        XTestQueryExtension(asDisplay(display_), &eventBase, &errorBase, &major, &minor) == True;
    return hasXTest_;
}

bool XTestPasteKeystrokeSynthesizer::isAvailable()
{
    std::lock_guard lock(mutex_);
    return ensureConnected();
}

bool XTestPasteKeystrokeSynthesizer::postPasteKeystroke(PasteShortcut shortcut)
{
    std::lock_guard lock(mutex_);
    if (!ensureConnected()) {
        return false;
    }
    Display* display = asDisplay(display_);
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    KeyCode v = XKeysymToKeycode(display, XK_v);
    if (v == 0) {
        v = vPositionKeycode;
    }
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const bool withShift = shortcut == PasteShortcut::controlShiftV;
    if (control == 0 || (withShift && shift == 0)) {
        return false;
    }

    bool posted = true;
    // Keys still held from the shortcut that asked for the paste: their modifiers would turn
    // Ctrl+V into another shortcut, and while the shortcut's own key is down the server sends
    // every key to the client that grabbed it instead of the focused window.
    for (KeyCode held : pressedKeycodes(display)) {
        posted = XTestFakeKeyEvent(display, held, False, CurrentTime) != 0 && posted;
    }

    posted = XTestFakeKeyEvent(display, control, True, CurrentTime) != 0 && posted;
    if (withShift) {
        posted = XTestFakeKeyEvent(display, shift, True, CurrentTime) != 0 && posted;
    }
    posted = XTestFakeKeyEvent(display, v, True, CurrentTime) != 0 && posted;
    posted = XTestFakeKeyEvent(display, v, False, CurrentTime) != 0 && posted;
    if (withShift) {
        posted = XTestFakeKeyEvent(display, shift, False, CurrentTime) != 0 && posted;
    }
    posted = XTestFakeKeyEvent(display, control, False, CurrentTime) != 0 && posted;
    // A round trip makes sure the server has the events before we report them posted.
    XSync(display, False);
    return posted;
}

} // namespace rezuror::platform
