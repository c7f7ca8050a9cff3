#pragma once

#include <QByteArray>
#include <QtGlobal>

struct xcb_connection_t;

namespace rezuror::platform {

// A connection of its own to the X display (the session's own for an empty name), with the
// root window of its default screen, or none when the display cannot be reached. The
// workspace, the global shortcuts and the clipboard's selection owner each keep one, so that
// none of them waits on the toolkit's event loop or on each other.
xcb_connection_t* connectToX11Display(const QByteArray& displayName, quint32& root);

} // namespace rezuror::platform
