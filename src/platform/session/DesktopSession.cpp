/*
 * Works out the session kind and the desktop's name from environment variables. current() copies
 * the process environment into a hash and hands it to detect(), which reads nothing but that hash
 * and so gives the same answer for the same input.
 */
#include "platform/session/DesktopSession.h"

#include <QProcessEnvironment>

namespace rezuror::platform {

DesktopSession DesktopSession::detect(const QHash<QString, QString>& environment)
{
    DesktopSession session;
    const QString type = environment.value(QStringLiteral("XDG_SESSION_TYPE")).toLower();
    const bool hasWayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    const bool hasX = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    // A stated type of "x11" wins even when WAYLAND_DISPLAY is set. With no type,
    // WAYLAND_DISPLAY=wayland-0 and DISPLAY=:0 give waylandWithXwayland, and DISPLAY alone gives
    // x11.
    if (type == QLatin1String("wayland") || (type != QLatin1String("x11") && hasWayland))
        session.displayServer =
            hasX ? DisplayServer::waylandWithXwayland : DisplayServer::waylandOnly;
    else if (type == QLatin1String("x11") || hasX)
        session.displayServer = DisplayServer::x11;
    // "ubuntu:GNOME" gives "ubuntu"; an unset variable gives an empty name.
    session.desktop = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"))
                          .section(QLatin1Char(':'), 0, 0)
                          .trimmed();
    return session;
}

DesktopSession DesktopSession::current()
{
    QHash<QString, QString> environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& name : system.keys())
        environment.insert(name, system.value(name));
    return detect(environment);
}

QString displayName(DisplayServer server)
{
    switch (server) {
    case DisplayServer::x11:
        return QStringLiteral("X11");
    case DisplayServer::waylandWithXwayland:
        return QStringLiteral("Wayland with Xwayland");
    case DisplayServer::waylandOnly:
        return QStringLiteral("Wayland");
    case DisplayServer::none:
        break;
    }
    return QStringLiteral("no graphical session");
}

} // namespace rezuror::platform
