#include "platform/input/XTestPasteKeystrokeSynthesizer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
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

// Every key the keyboard map makes a modifier (Shift, Lock, Control, Mod1…Mod5).
std::vector<KeyCode> modifierKeycodes(Display* display)
{
    std::vector<KeyCode> codes;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) {
        return codes;
    }
    for (int index = 0; index < 8 * map->max_keypermod; ++index) {
        if (map->modifiermap[index] != 0) {
            codes.push_back(map->modifiermap[index]);
        }
    }
    XFreeModifiermap(map);
    return codes;
}

// Holds off every other client's requests while it stands. Another XTest client (an
// on-screen keyboard, a remote desktop) letting go of a key between our release of it and
// our press again would find it already up, and our press would then leave it stuck down
// for good; under the grab its release is handled after our burst and lets go of the key.
class ServerGrab {
public:
    explicit ServerGrab(Display* display) : display_(display) { XGrabServer(display_); }
    ~ServerGrab()
    {
        XUngrabServer(display_);
        // A round trip makes sure the server has the events before we report them posted.
        XSync(display_, False);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Display* display_;
};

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
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    KeyCode key = 0;
    std::vector<KeyCode> modifiers;
    switch (shortcut) {
    case PasteShortcut::controlV:
    case PasteShortcut::controlShiftV:
        key = XKeysymToKeycode(display, XK_v);
        if (key == 0) {
            key = vPositionKeycode;
        }
        modifiers.push_back(control);
        if (shortcut == PasteShortcut::controlShiftV) {
            modifiers.push_back(shift);
        }
        break;
    case PasteShortcut::shiftInsert:
        key = XKeysymToKeycode(display, XK_Insert);
        modifiers.push_back(shift);
        break;
    }
    if (key == 0 || std::find(modifiers.begin(), modifiers.end(), KeyCode{0}) != modifiers.end()) {
        return false;
    }

    // The listeners of the keyboard are told before the first key and after the display
    // took the last one, so that none of these keys ends or starts a shortcut of theirs.
    const FenceScope fenced(fence());
    // Released before the fence's end, which waits on the listeners' own connections.
    const ServerGrab grabbed(display);
    bool posted = true;
    // Keys still held from the shortcut that asked for the paste: their modifiers would turn
    // Ctrl+V into another shortcut, and while the shortcut's own key is down the server sends
    // every key to the client that grabbed it instead of the focused window.
    const std::vector<KeyCode> held = pressedKeycodes(display);
    for (KeyCode code : held) {
        posted = XTestFakeKeyEvent(display, code, False, CurrentTime) != 0 && posted;
    }
    XSync(display, False);
    // Only what the display let go of is pressed again afterwards: a key it kept down (held
    // on a keyboard XTest cannot release) is still held by the user as it is.
    std::vector<KeyCode> released;
    {
        const std::vector<KeyCode> stillDown = pressedKeycodes(display);
        for (KeyCode code : held) {
            if (std::find(stillDown.begin(), stillDown.end(), code) == stillDown.end()) {
                released.push_back(code);
            }
        }
    }

    for (KeyCode modifier : modifiers) {
        posted = XTestFakeKeyEvent(display, modifier, True, CurrentTime) != 0 && posted;
    }
    posted = XTestFakeKeyEvent(display, key, True, CurrentTime) != 0 && posted;
    posted = XTestFakeKeyEvent(display, key, False, CurrentTime) != 0 && posted;
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier) {
        posted = XTestFakeKeyEvent(display, *modifier, False, CurrentTime) != 0 && posted;
    }

    // What the user holds is held again, the modifiers first: a shortcut's key pressed
    // under its modifiers is the shortcut again (its grab takes it), while a key pressed
    // before them would reach the focused window as a character.
    const std::vector<KeyCode> modifierKeys = modifierKeycodes(display);
    std::stable_partition(released.begin(), released.end(), [&](KeyCode code) {
        return std::find(modifierKeys.begin(), modifierKeys.end(), code) != modifierKeys.end();
    });
    for (KeyCode code : released) {
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    }
    return posted;
}

} // namespace rezuror::platform
