/*
 * Works on path text only, joining a folder to a given or looked-up base and naming a SQLite
 * database's files.
 */
#include "storage/LocalStorageLocations.h"

#include "platform/foundation/StandardLocations.h"

#include <QDir>

namespace rezuror::LocalStorageLocations {

std::optional<QString> rootDirectory(const std::optional<QString>& appSupportDirectory,
                                     const QString& folder)
{
    std::optional<QString> base = appSupportDirectory;
    if (!base) {
        base = platform::StandardLocations::applicationSupportDirectory();
    }
    // An empty base is refused because QDir would read it as the current directory. An empty base
    // from the caller also ends here, since the fallback above replaces only an absent one.
    if (!base || base->isEmpty()) {
        return std::nullopt;
    }
    // A base of "/a/b/" and the folder "models" give "/a/b/models". An absolute folder would be
    // returned as it is, without the base.
    return QDir::cleanPath(QDir(*base).filePath(folder));
}

QStringList sqliteArtifactPaths(const QString& databasePath)
{
    return {databasePath, databasePath + QStringLiteral("-wal"),
            databasePath + QStringLiteral("-shm")};
}

} // namespace rezuror::LocalStorageLocations
