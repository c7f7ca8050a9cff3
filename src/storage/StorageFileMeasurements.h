#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace rezuror::StorageFileMeasurements {

// The item's logical size; 0 when nothing is there or it cannot be read. A symbolic link
// counts as the link, never as its target.
qint64 fileByteCount(const std::optional<QString>& path);

// The disk space of the regular files below a folder, walked deeply without following
// symbolic links and skipping hidden entries; an item that is not a folder counts as its
// file size, and nothing there counts 0.
qint64 directoryByteCount(const std::optional<QString>& path);

// The path's components with every symbolic link on the way resolved, also for the part
// of the path that does not exist.
QStringList canonicalPathComponents(const QString& path);
bool isContained(const QString& path, const QString& root);

// The home folder itself as "~", a path inside it as "~/…", any other path whole.
std::optional<QString> abbreviatedPath(const std::optional<QString>& path,
                                       const QString& homeDirectory);

} // namespace rezuror::StorageFileMeasurements
