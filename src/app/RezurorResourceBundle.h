#pragma once

#include <QString>

namespace rezuror {

// Where the program's resources (icons, the tray image, the application icon) are found: a
// folder named "rezuror_rezuror.bundle". An installed or unpacked copy on disk wins, so
// resources can be replaced without a rebuild; otherwise the copy compiled into the
// program serves. The lookup never fails.
class RezurorResourceBundle {
public:
    RezurorResourceBundle() = delete;

    static const QString bundleName;      // "rezuror_rezuror.bundle"
    static const QString compiledInBundle; // ":/rezuror_rezuror.bundle"

    // Computed once, from the folder of the running program.
    static QString bundle();

    // The first folder that exists of: <dir>/../share/rezuror/<bundle>, <dir>/<bundle>;
    // otherwise the compiled-in bundle.
    static QString resolveBundle(const QString& applicationDirectory);
};

} // namespace rezuror
