/*
 * Handles private folders and files through POSIX calls, which give direct control over modes,
 * links and every failure. Reasons are built from errno, so each one is made before another call
 * can change it. writeFileAtomically fills its temporary file through writeWhole and then renames
 * it; it does not create the folder, so that has to exist beforehand.
 */
#include "platform/foundation/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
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
    // lstat looks at the link itself, so a symbolic link fails the folder test below even when it
    // points to a folder.
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT) {
            return std::unexpected(systemError(QStringLiteral("Cannot inspect"), cleaned));
        }
        // The root is its own parent, which ends the recursion. Parents that already exist are
        // taken as they are; with only /a present, /a/b/c makes /a/b first and then itself.
        const QString parent = QFileInfo(cleaned).path();
        if (parent != cleaned && !QFileInfo::exists(parent)) {
            if (auto made = ensurePrivateDirectory(parent); !made) {
                return made;
            }
        }
        // EEXIST means something else made the entry since the first lstat; the second one lets
        // the checks below judge it like any other.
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
    // Tested before the mode, so a folder of another user never has its mode changed, even when
    // running as root.
    if (info.st_uid != ::getuid()) {
        return std::unexpected(QStringLiteral("%1 belongs to another user").arg(cleaned));
    }
    // Corrects an existing folder with another mode, and a umask that took bits away from the 0700
    // given to mkdir.
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        return std::unexpected(systemError(QStringLiteral("Cannot protect"), cleaned));
    }
    return {};
}

// write may take fewer bytes than offered, so the loop moves on by what was taken: when 4 of 10 go
// out, the next call offers the last 6. Empty input succeeds without a call.
bool writeWhole(int descriptor, const QByteArray& bytes)
{
    const char* next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

std::expected<void, QString> writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    // Every step is checked by hand: a buffered writer reports a full disk only when it
    // flushes, and one that ignores the flush's result commits an empty file over a good one.
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    // mkostemp fills in the XXXXXX in place, so `temporary` holds the real name afterwards.
    QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.") + target.fileName() +
                                             QStringLiteral(".XXXXXX"));
    int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return std::unexpected(systemError(QStringLiteral("Cannot write"), path));
    }
    // close and unlink may overwrite errno, so the cause is saved first and put back for
    // systemError.
    const auto abandon = [&](const QString& what) {
        const int reason = errno;
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        ::unlink(temporary.constData());
        errno = reason;
        return std::unexpected(systemError(what, path));
    };
    if (::fchmod(descriptor, 0600) != 0) {
        return abandon(QStringLiteral("Cannot protect"));
    }
    if (!writeWhole(descriptor, bytes)) {
        return abandon(QStringLiteral("Cannot write"));
    }
    // The data must be on the disk before the name points at it, or a crash right after the
    // rename can leave an empty file under the old name.
    if (::fsync(descriptor) != 0) {
        return abandon(QStringLiteral("Cannot save"));
    }
    // Linux releases the descriptor even when close reports an error. Marking it gone first keeps
    // abandon from closing the number again, when another thread may already have been given it.
    const int closing = descriptor;
    descriptor = -1;
    if (::close(closing) != 0) {
        return abandon(QStringLiteral("Cannot save"));
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        return abandon(QStringLiteral("Cannot save"));
    }
    // The rename itself reaches the disk with its folder; a failure here loses nothing that
    // was there before.
    const int folderDescriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor >= 0) {
        ::fsync(folderDescriptor);
        ::close(folderDescriptor);
    }
    return {};
}

std::expected<void, QString> createExclusiveFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the existence test and the creation one step, so of two racing callers just one
    // succeeds.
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
