/*
 * Mounts a size-limited tmpfs over a temporary folder and uses it up with one filler file, which
 * makeRoom() deletes. Go on to fill() only after mount() has succeeded: it writes wherever path()
 * lies and does not check for the mount.
 */
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace rezuror::test {

namespace {

const QString fillerName = QStringLiteral(".filler");

QString lastSystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

SmallFileSystem::~SmallFileSystem()
{
    // This runs before mountPoint_ is destroyed, which could not remove a folder that is still a
    // mount point. MNT_DETACH works even while a file there is open.
    if (mounted_) {
        ::umount2(QFile::encodeName(mountPoint_.path()).constData(), MNT_DETACH);
    }
}

std::expected<void, QString> SmallFileSystem::mount(qint64 sizeBytes)
{
    if (!mountPoint_.isValid()) {
        return std::unexpected(QStringLiteral("no temporary folder"));
    }
    const QByteArray options = QStringLiteral("size=%1,mode=0700").arg(sizeBytes).toLatin1();
    if (::mount("tmpfs", QFile::encodeName(mountPoint_.path()).constData(), "tmpfs",
                MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        return std::unexpected(lastSystemError());
    }
    mounted_ = true;
    return {};
}

std::expected<void, QString> SmallFileSystem::fill()
{
    const QByteArray filler = QFile::encodeName(QDir(path()).filePath(fillerName));
    const int descriptor =
        ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return std::unexpected(lastSystemError());
    }
    const QByteArray block(4096, 'f');
    while (::write(descriptor, block.constData(), static_cast<size_t>(block.size())) > 0) {
    }
    // Saved at once, because the writes and the close below can overwrite errno.
    const int writeError = errno;
    // Single bytes fill the last partial page.
    while (::write(descriptor, "f", 1) == 1) {
    }
    ::close(descriptor);
    // A full file system is the wanted end; any other error is put back into errno for
    // lastSystemError().
    if (writeError != ENOSPC) {
        errno = writeError;
        return std::unexpected(lastSystemError());
    }
    return {};
}

void SmallFileSystem::makeRoom()
{
    QFile::remove(QDir(path()).filePath(fillerName));
}

} // namespace rezuror::test
