#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace rezuror::platform {

// Which of the system's packages installed a file, as dpkg keeps it: every installed package
// has a list of its files, "<info folder>/<package>.list" ("<package>:<arch>.list" for a
// package of several architectures). Only the lists of the named packages are read, so the
// question costs a file or two, not the whole database.
class DpkgInstalledFiles {
public:
    static const QString defaultInfoDirectory; // "/var/lib/dpkg/info"

    // The package of `packageNames` whose list names `filePath` (compared as the canonical
    // path, so a link to the file counts too); none when no such package lists it.
    static std::optional<QString>
    packageOwning(const QString& filePath, const QStringList& packageNames,
                  const QString& infoDirectory = defaultInfoDirectory);
};

} // namespace rezuror::platform
