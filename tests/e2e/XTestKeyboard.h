#pragma once

#include "support/X11KeyboardRepeat.h"

#include <QtGlobal>

#include <initializer_list>
#include <optional>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace rezuror::test {

// A keyboard on the display, played through XTest from a client of its own, the way the
// user's fingers reach every application: grabs and focus decide who sees the keys.
class XTestKeyboard {
public:
    static constexpr quint32 space = 0x0020;
    static constexpr quint32 controlLeft = 0xffe3;
    static constexpr quint32 shiftLeft = 0xffe1;
    static constexpr quint32 escape = 0xff1b;

    XTestKeyboard();
    ~XTestKeyboard();
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    bool isConnected() const;

    // Presses the modifiers in order, then the key; `release` lets go in the reverse order.
    // Each call returns once the X server has processed the events.
    void press(std::initializer_list<quint32> modifiers, quint32 keysym);
    void release();
    // Lets go of one of the keys `press` holds, the others stay down.
    void release(quint32 keysym);
    // Presses and lets go of one key, whatever is held meanwhile.
    void tap(quint32 keysym)
    {
        key(keysym, true);
        key(keysym, false);
    }

    // The X server's time at two moments around the key that `press` presses last, the
    // server's own stamps (ms) from property changes right before and right after it: the
    // key's event carries a time between the two.
    struct PressTimes {
        quint32 before = 0;
        quint32 after = 0;
    };
    // As `press`, and the server's times around its last key; none when the server gave no
    // stamp.
    std::optional<PressTimes> pressAndStamp(std::initializer_list<quint32> modifiers,
                                            quint32 keysym);

    // Ctrl+Shift+Space, the default dictation shortcut.
    void pressDictationShortcut() { press({controlLeft, shiftLeft}, space); }
    std::optional<PressTimes> pressDictationShortcutAndStamp()
    {
        return pressAndStamp({controlLeft, shiftLeft}, space);
    }
    void tapDictationShortcut()
    {
        pressDictationShortcut();
        release();
    }

    // The display's auto-repeat, on, at this pace; answers the pace it had.
    std::optional<X11KeyboardRepeat> setRepeat(X11KeyboardRepeat repeat);

private:
    void hold(std::initializer_list<quint32> keysyms);
    void key(quint32 keysym, bool down);
    // The server's time now: a property change on a window of this client, whose
    // notification carries the server's stamp.
    std::optional<quint32> serverTime();

    xcb_connection_t* connection_ = nullptr;
    _XCBKeySymbols* symbols_ = nullptr;
    quint32 root_ = 0;
    quint32 stampWindow_ = 0; // an unmapped window, made at the first stamp
    quint32 stampAtom_ = 0;
    std::vector<quint32> held_;
};

} // namespace rezuror::test
