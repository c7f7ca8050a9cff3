/*
 * Measures files and folders on disk and compares or shortens paths for display. Sizes come from
 * lstat, so symbolic links are neither followed nor counted in folder totals, while the
 * containment test does resolve links before comparing. Missing paths measure 0.
 */
#include "storage/StorageFileMeasurements.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace rezuror::StorageFileMeasurements {

namespace {

bool lstatPath(const QString& path, struct stat& info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Sums the disk space of regular files at any depth. Entries that can't be read are skipped, so
// the total may be partial.
qint64 allocatedBytesBelow(const QString& folder)
{
    qint64 total = 0;
    const QFileInfoList children = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    for (const QFileInfo& child : children) {
        struct stat info {};
        if (!lstatPath(child.filePath(), info)) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            total += allocatedBytesBelow(child.filePath());
        } else if (S_ISREG(info.st_mode)) {
            // st_blocks counts 512-byte units whatever the file system's block size: 8 blocks are
            // 4096 bytes, even for a 10-byte file.
            total += static_cast<qint64>(info.st_blocks) * 512;
        }
    }
    return total;
}

} // namespace

// Gives the logical length, unlike the allocated space that directoryByteCount sums for folders.
qint64 fileByteCount(const std::optional<QString>& path)
{
    struct stat info {};
    if (!path || !lstatPath(*path, info)) {
        return 0;
    }
    return std::max<qint64>(static_cast<qint64>(info.st_size), 0);
}

qint64 directoryByteCount(const std::optional<QString>& path)
{
    struct stat info {};
    if (!path || !lstatPath(*path, info)) {
        return 0;
    }
    if (!S_ISDIR(info.st_mode)) {
        return fileByteCount(path);
    }
    return std::max<qint64>(allocatedBytesBelow(*path), 0);
}

// Resolves links from the root downwards. If /a/link points to /b, then /a/link/c gives b, c.
// Components that don't exist are kept as written.
QStringList canonicalPathComponents(const QString& path)
{
    const QString standardised =
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    QStringList result;
    for (const QString& component : standardised.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString candidate =
            QLatin1Char('/') + (result + QStringList{component}).join(QLatin1Char('/'));
        const QFileInfo info(candidate);
        if (info.isSymLink()) {
            const QString target = info.symLinkTarget(); // absolute, relative links resolved
            const QString resolved = QFileInfo(target).canonicalFilePath();
            result = QDir::cleanPath(resolved.isEmpty() ? target : resolved)
                         .split(QLatin1Char('/'), Qt::SkipEmptyParts);
        } else {
            result.append(component);
        }
    }
    return result;
}

// Comparing whole components keeps /a/bc out of /a/b; a path equal to the root counts as
// contained.
bool isContained(const QString& path, const QString& root)
{
    const QStringList rootComponents = canonicalPathComponents(root);
    const QStringList components = canonicalPathComponents(path);
    return components.size() >= rootComponents.size() &&
           components.mid(0, rootComponents.size()) == rootComponents;
}

std::optional<QString> abbreviatedPath(const std::optional<QString>& path,
                                       const QString& homeDirectory)
{
    if (!path) {
        return std::nullopt;
    }
    const QString home = QDir::cleanPath(homeDirectory);
    if (*path == home) {
        return QStringLiteral("~");
    }
    // The added slash keeps /home/annex from matching /home/ann.
    if (path->startsWith(home + QLatin1Char('/'))) {
        return QStringLiteral("~") + path->mid(home.size());
    }
    return path;
}

} // namespace rezuror::StorageFileMeasurements
