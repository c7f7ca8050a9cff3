#pragma once

#include <QProcessEnvironment>
#include <QStringList>

namespace rezuror::platform {

// The environment handed to child processes, built explicitly rather than inherited, so that
// none of this program's own settings, keys or peer addresses reach a tool it runs.
class ChildProcessEnvironment {
public:
    ChildProcessEnvironment() = delete;

    // From this process: PATH (a fixed system PATH when unset), HOME, USER, LOGNAME, LANG,
    // LANGUAGE, every LC_* variable, TMPDIR and every XDG_* variable; plus TERM=dumb, so
    // tools print no terminal control sequences. Nothing else.
    static QStringList minimal();
    // The same selection from another environment (a caller's own view of this process's).
    static QStringList minimal(const QProcessEnvironment& from);

    // `minimal` plus what a desktop program needs to open its window and reach the session:
    // DISPLAY, WAYLAND_DISPLAY, XAUTHORITY, DBUS_SESSION_BUS_ADDRESS, DESKTOP_SESSION and
    // PULSE_SERVER.
    static QStringList desktopSession();
    static QStringList desktopSession(const QProcessEnvironment& from);

    // The user's own session as a terminal opened in it would have it, for a program the user
    // chose to run for themselves (a command-line agent that takes its key or login from the
    // session): every variable of `from` except this program's own (REZUROR_*, and the
    // service addresses and keys it reads: SUPABASE_URL, SUPABASE_PUBLISHABLE_KEY,
    // POSTHOG_API_KEY, GOOGLE_TRANSLATION_API) and the start-up token the desktop handed to
    // this program's window (DESKTOP_STARTUP_ID, XDG_ACTIVATION_TOKEN); PATH as `minimal`
    // gives it, and TERM=dumb: its output is read by a program, not shown in a terminal.
    static QStringList userSession();
    static QStringList userSession(const QProcessEnvironment& from);

    // The value of NAME in a list of "NAME=value" entries, or a null string.
    static QString value(const QStringList& environment, const QString& name);
};

} // namespace rezuror::platform
