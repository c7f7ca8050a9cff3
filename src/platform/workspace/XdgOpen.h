#pragma once

#include <QStringList>
#include <QUrl>

#include <expected>

class QProcessEnvironment;

namespace rezuror::platform {

// Hands an address (a web page, a folder) to the desktop's own handler with `xdg-open`,
// started through the program's child-process runner: from an argument list, in a process
// group of its own, with none of this program's descriptors (its standard three read and
// write /dev/null) and only the environment a desktop program needs, so no key or peer
// address of this program reaches the handler or the browser it starts. It is not waited
// for: where no session launcher exists, xdg-open runs the browser itself and stays as long
// as the browser does, so its group is left to end by itself; it is reaped when it ends.
class XdgOpen {
public:
    XdgOpen() = delete;

    // Whether xdg-open could be started; a failure is also told on standard error.
    static bool open(const QUrl& url);

    // What xdg-open gets of `from`: the desktop session's variables, plus the user's own
    // browser choice (BROWSER) and the variables xdg-open reads to tell which desktop runs.
    static QStringList environment(const QProcessEnvironment& from);
};

} // namespace rezuror::platform
