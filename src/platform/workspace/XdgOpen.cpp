/*
 * Builds a request for xdg-open from an address and starts it detached. Each check that fails
 * returns false before anything is launched, and the environment is assembled last, from the
 * current system environment.
 */
#include "platform/workspace/XdgOpen.h"

#include "platform/process/ChildProcessEnvironment.h"
#include "platform/process/ChildProcessRunner.h"

#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cstdio>

namespace rezuror::platform {

QStringList XdgOpen::environment(const QProcessEnvironment& from)
{
    // These are added by name to what desktopSession returns. A variable absent from `from` is
    // left out rather than passed as empty.
    static const QStringList desktopChoices = {
        QStringLiteral("BROWSER"),
        QStringLiteral("KDE_FULL_SESSION"),
        QStringLiteral("KDE_SESSION_VERSION"),
        QStringLiteral("GNOME_DESKTOP_SESSION_ID"),
        QStringLiteral("MATE_DESKTOP_SESSION_ID"),
    };
    QStringList environment = ChildProcessEnvironment::desktopSession(from);
    for (const QString& name : desktopChoices) {
        if (from.contains(name)) {
            environment << name + QLatin1Char('=') + from.value(name);
        }
    }
    // Sorting makes the result independent of the order of the appends above.
    environment.sort();
    return environment;
}

bool XdgOpen::open(const QUrl& url)
{
    // xdg-open knows no "--": an address that could be read as an option is never passed.
    const QString address = QString::fromUtf8(url.toEncoded());
    // The scheme test turns away relative addresses: "docs/a.html" parses as a valid URL but has
    // no scheme.
    if (!url.isValid() || url.scheme().isEmpty() || address.startsWith(QLatin1Char('-'))) {
        return false;
    }
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (tool.isEmpty()) {
        std::fprintf(stderr, "[rezuror] xdg-open is not installed; nothing was opened\n");
        return false;
    }
    ChildProcessRequest request;
    request.executablePath = tool;
    // The address is a single list element, so spaces or shell characters in it cannot split it.
    request.arguments = {address};
    request.environment = environment(QProcessEnvironment::systemEnvironment());
    const auto started = ChildProcessRunner::startDetached(request);
    if (!started) {
        std::fprintf(stderr, "[rezuror] xdg-open could not be started: %s\n",
                     qPrintable(started.error().systemMessage()));
        return false;
    }
    return true;
}

} // namespace rezuror::platform
