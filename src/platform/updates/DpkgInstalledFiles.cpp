/*
 * Looks through the dpkg file lists of the given packages, in the order given, and returns the
 * first package with a line that names the file. Lists that cannot be opened are passed over.
 */
#include "platform/updates/DpkgInstalledFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rezuror::platform {

const QString DpkgInstalledFiles::defaultInfoDirectory = QStringLiteral("/var/lib/dpkg/info");

std::optional<QString> DpkgInstalledFiles::packageOwning(const QString& filePath,
                                                         const QStringList& packageNames,
                                                         const QString& infoDirectory)
{
    const QString canonical = QFileInfo(filePath).canonicalFilePath();
    // A missing file has no canonical path. Stopping here also keeps listed files that no longer
    // exist, whose canonical path is empty too, from matching below.
    if (canonical.isEmpty())
        return std::nullopt;
    const QDir info(infoDirectory);
    for (const QString& package : packageNames) {
        // A name with a slash could point outside the info folder.
        if (package.isEmpty() || package.contains(QLatin1Char('/')))
            continue;
        // For "libfoo" this finds "libfoo.list" and "libfoo:amd64.list", but not
        // "libfoo-dev.list".
        const QStringList lists = info.entryList(
            {package + QStringLiteral(".list"), package + QStringLiteral(":*.list")}, QDir::Files);
        for (const QString& list : lists) {
            QFile file(info.filePath(list));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            while (!file.atEnd()) {
                QByteArray line = file.readLine();
                if (line.endsWith('\n'))
                    line.chop(1);
                // The plain comparison comes first, as resolving a listed path costs a look at the
                // file system.
                const QString listed = QString::fromUtf8(line);
                // The lists name files as installed; /bin and /usr/bin may be one folder.
                if (listed == filePath || QFileInfo(listed).canonicalFilePath() == canonical)
                    return package;
            }
        }
    }
    return std::nullopt;
}

} // namespace rezuror::platform
