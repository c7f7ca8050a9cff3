#include "models/FileSystemModelAvailabilityChecker.h"

#include <QFile>

#include <sys/stat.h>

namespace rezuror {

ModelFileStatus FileSystemModelAvailabilityChecker::modelFileStatus(const QString& path) const
{
    if (path.isEmpty()) {
        return {};
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        // Present but unreadable (a search permission missing on the way) still counts as
        // present when the name itself can be seen.
        return {::lstat(native.constData(), &info) == 0, std::nullopt};
    }
    return {true, static_cast<qint64>(info.st_size)};
}

} // namespace rezuror
