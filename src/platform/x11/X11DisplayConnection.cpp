/*
 * Opens an xcb connection and walks the screen list to the default screen's root window; `root` is
 * written only on success.
 */
#include "platform/x11/X11DisplayConnection.h"

#include <xcb/xcb.h>

namespace rezuror::platform {

xcb_connection_t* connectToX11Display(const QByteArray& displayName, quint32& root)
{
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        // xcb_connect returns a connection object even on failure, so it must still be released
        // here.
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // With screenNumber 1 this steps once, to the second screen.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    root = screens.data->root;
    return connection;
}

} // namespace rezuror::platform
