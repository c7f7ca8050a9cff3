#include "support/X11KeyboardRepeat.h"

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>
// xkb.h names a struct member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace rezuror::test {

std::optional<X11KeyboardRepeat> setX11KeyboardRepeat(xcb_connection_t* connection,
                                                      X11KeyboardRepeat repeat)
{
    std::free(
        xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
    std::unique_ptr<xcb_xkb_get_controls_reply_t, decltype(&std::free)> controls(
        xcb_xkb_get_controls_reply(
            connection, xcb_xkb_get_controls(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr),
        &std::free);
    if (!controls) {
        return std::nullopt;
    }
    xcb_xkb_set_controls(connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         XCB_XKB_BOOL_CTRL_REPEAT_KEYS, XCB_XKB_BOOL_CTRL_REPEAT_KEYS,
                         XCB_XKB_BOOL_CTRL_REPEAT_KEYS, repeat.delay, repeat.interval, 0, 0, 0, 0,
                         0, 0, 0, 0, 0, 0, 0, 0, controls->perKeyRepeat);
    // A round trip, so that the server repeats at the new pace when this returns.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return X11KeyboardRepeat{controls->repeatDelay, controls->repeatInterval};
}

} // namespace rezuror::test
