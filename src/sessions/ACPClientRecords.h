#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace rezuror {

// The launch description of an agent companion reached over its standard input and output
// (the "acp" transport). Nothing in the program starts such a client yet; these records are
// what one would be built from.
struct ACPProcessLaunchConfiguration {
    QString executablePath;
    QStringList arguments;
    std::optional<QString> currentDirectoryPath;
    std::optional<std::map<QString, QString>> environment;

    bool operator==(const ACPProcessLaunchConfiguration&) const = default;
};

// The workspace folder such a client would give its companion.
struct ACPWorkspaceFileSystemService {
    QString rootPath;

    bool operator==(const ACPWorkspaceFileSystemService&) const = default;
};

} // namespace rezuror
