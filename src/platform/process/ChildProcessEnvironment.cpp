/*
 * Builds the "NAME=value" lists given to child processes by filtering a snapshot of environment
 * variables by name. The minimal list is the base: the desktop and user session lists start from
 * it, append the further variables their own name tests let through, and sort again. The overloads
 * without an argument read this process's environment and pass it on, so the filtering itself
 * depends only on its input.
 */
#include "platform/process/ChildProcessEnvironment.h"

namespace rezuror::platform {

namespace {

bool passesToDesktopPrograms(const QString& name)
{
    static const QStringList session = {
        QStringLiteral("DISPLAY"),         QStringLiteral("WAYLAND_DISPLAY"),
        QStringLiteral("XAUTHORITY"),      QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("DESKTOP_SESSION"), QStringLiteral("PULSE_SERVER"),
    };
    return session.contains(name);
}

bool passesToChildren(const QString& name)
{
    static const QStringList exact = {
        QStringLiteral("PATH"),    QStringLiteral("HOME"), QStringLiteral("USER"),
        QStringLiteral("LOGNAME"), QStringLiteral("LANG"), QStringLiteral("LANGUAGE"),
        QStringLiteral("TMPDIR"),
    };
    // Names match case-sensitively, and the prefixes take whole families: LC_ALL and LC_TIME both
    // pass through "LC_".
    return exact.contains(name) || name.startsWith(QLatin1String("LC_")) ||
           name.startsWith(QLatin1String("XDG_"));
}

bool belongsToThisProgram(const QString& name)
{
    static const QStringList exact = {
        QStringLiteral("SUPABASE_URL"),       QStringLiteral("SUPABASE_PUBLISHABLE_KEY"),
        QStringLiteral("POSTHOG_API_KEY"),    QStringLiteral("GOOGLE_TRANSLATION_API"),
        QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("XDG_ACTIVATION_TOKEN"),
    };
    return name.startsWith(QLatin1String("REZUROR_")) || exact.contains(name);
}

} // namespace

QStringList ChildProcessEnvironment::userSession()
{
    return userSession(QProcessEnvironment::systemEnvironment());
}

QStringList ChildProcessEnvironment::userSession(const QProcessEnvironment& system)
{
    QStringList environment = minimal(system);
    for (const QString& name : system.keys()) {
        // What passesToChildren accepts is already in the list, and so is TERM=dumb; without these
        // two tests a session with TERM=xterm would yield two TERM entries.
        if (!passesToChildren(name) && name != QLatin1String("TERM") &&
            !belongsToThisProgram(name))
            environment << name + QLatin1Char('=') + system.value(name);
    }
    environment.sort();
    return environment;
}

QStringList ChildProcessEnvironment::minimal()
{
    return minimal(QProcessEnvironment::systemEnvironment());
}

QStringList ChildProcessEnvironment::minimal(const QProcessEnvironment& system)
{
    QStringList environment;
    bool hasPath = false;
    for (const QString& name : system.keys()) {
        if (!passesToChildren(name)) {
            continue;
        }
        hasPath = hasPath || name == QLatin1String("PATH");
        environment << name + QLatin1Char('=') + system.value(name);
    }
    // A PATH that is set but empty counts as present and stays "PATH="; the fallback is for a
    // missing one.
    if (!hasPath) {
        environment << QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin");
    }
    environment << QStringLiteral("TERM=dumb");
    environment.sort();
    return environment;
}

QStringList ChildProcessEnvironment::desktopSession()
{
    return desktopSession(QProcessEnvironment::systemEnvironment());
}

QStringList ChildProcessEnvironment::desktopSession(const QProcessEnvironment& system)
{
    QStringList environment = minimal(system);
    for (const QString& name : system.keys()) {
        // None of these names passes passesToChildren, so no entry from minimal is repeated.
        if (passesToDesktopPrograms(name)) {
            environment << name + QLatin1Char('=') + system.value(name);
        }
    }
    environment.sort();
    return environment;
}

QString ChildProcessEnvironment::value(const QStringList& environment, const QString& name)
{
    // The "=" belongs to the prefix so that LANG does not match "LANGUAGE=de"; the first matching
    // entry wins.
    const QString prefix = name + QLatin1Char('=');
    for (const QString& entry : environment) {
        if (entry.startsWith(prefix)) {
            return entry.mid(prefix.size());
        }
    }
    return {};
}

} // namespace rezuror::platform
