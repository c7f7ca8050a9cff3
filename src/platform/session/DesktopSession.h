#pragma once

#include <QHash>
#include <QString>

namespace rezuror::platform {

// The kind of graphical session the program runs in, from the variables the desktop sets
// for its programs.
enum class DisplayServer {
    x11,                 // an X11 session
    waylandWithXwayland, // a Wayland session that also runs an X server for X11 programs
    waylandOnly,         // a Wayland session without any X server
    none,                // neither (a console, a service)
};

struct DesktopSession {
    DisplayServer displayServer = DisplayServer::none;
    // The desktop's own name, the first of XDG_CURRENT_DESKTOP ("GNOME", "KDE", "sway");
    // empty when it says none.
    QString desktop;

    // XDG_SESSION_TYPE says what the session is; where it is missing, WAYLAND_DISPLAY and
    // DISPLAY say what the program can reach.
    static DesktopSession detect(const QHash<QString, QString>& environment);
    static DesktopSession current();

    bool isWayland() const
    {
        return displayServer == DisplayServer::waylandWithXwayland ||
               displayServer == DisplayServer::waylandOnly;
    }
};

// "X11", "Wayland with Xwayland", "Wayland", "no graphical session".
QString displayName(DisplayServer server);

} // namespace rezuror::platform
