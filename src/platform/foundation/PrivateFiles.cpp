#include "platform/foundation/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rezuror::platform {

namespace {

QString systemError(const QString& what, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

std::expected<void, QString> ensurePrivateDirectory(const QString& path)
{
    const QString cleaned = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    const QByteArray native = QFile::encodeName(cleaned);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT) {
            return std::unexpected(systemError(QStringLiteral("Cannot inspect"), cleaned));
        }
        const QString parent = QFileInfo(cleaned).path();
        if (parent != cleaned && !QFileInfo::exists(parent)) {
            if (auto made = ensurePrivateDirectory(parent); !made) {
                return made;
            }
        }
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            return std::unexpected(systemError(QStringLiteral("Cannot create"), cleaned));
        }
        if (::lstat(native.constData(), &info) != 0) {
            return std::unexpected(systemError(QStringLiteral("Cannot inspect"), cleaned));
        }
    }
    if (!S_ISDIR(info.st_mode)) {
        return std::unexpected(QStringLiteral("%1 is not a folder").arg(cleaned));
    }
    if (info.st_uid != ::getuid()) {
        return std::unexpected(QStringLiteral("%1 belongs to another user").arg(cleaned));
    }
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        return std::unexpected(systemError(QStringLiteral("Cannot protect"), cleaned));
    }
    return {};
}

std::expected<void, QString> writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return std::unexpected(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return std::unexpected(QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    if (!file.commit()) {
        return std::unexpected(QStringLiteral("Cannot save %1: %2").arg(path, file.errorString()));
    }
    return {};
}

std::expected<void, QString> createExclusiveFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int descriptor = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        return std::unexpected(systemError(QStringLiteral("Cannot create"), path));
    }
    ::close(descriptor);
    return {};
}

std::expected<void, QString> removeFileEntry(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::unlink(native.constData()) != 0 && errno != ENOENT) {
        return std::unexpected(systemError(QStringLiteral("Cannot remove"), path));
    }
    return {};
}

} // namespace rezuror::platform
