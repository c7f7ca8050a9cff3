#pragma once

#include <QtGlobal>

#include <optional>

struct xcb_connection_t;

namespace rezuror::test {

// The keyboard's auto-repeat on an X display, as the desktop's keyboard settings set it:
// the wait before a held key repeats and the time between its repeats, in milliseconds.
struct X11KeyboardRepeat {
    quint16 delay = 0;
    quint16 interval = 0;
};

// Turns auto-repeat on with `repeat` for the core keyboard; answers what it was before, or
// nothing when the display has no XKB.
std::optional<X11KeyboardRepeat> setX11KeyboardRepeat(xcb_connection_t* connection,
                                                      X11KeyboardRepeat repeat);

} // namespace rezuror::test
