/*
 * Keeps a set of session ids on disk as file names, so the set outlives the process. Marking,
 * clearing and listing each resolve the folder anew through directory(), and no list of ids is
 * held in memory.
 */
#include "sessions/PendingSessionSummaries.h"

#include "platform/foundation/PrivateFiles.h"
#include "platform/foundation/StandardLocations.h"
#include "platform/foundation/Uuid.h"

#include <QDir>
#include <QFileInfo>

namespace rezuror {

PendingSessionSummaries::PendingSessionSummaries(std::optional<QString> appSupportDirectory)
    : appSupportDirectory_(std::move(appSupportDirectory))
{
}

std::optional<QString> PendingSessionSummaries::directory() const
{
    // A base given to the constructor wins even when it is empty; an empty one then yields no
    // folder instead of falling back to the default.
    const std::optional<QString> base =
        appSupportDirectory_ ? appSupportDirectory_
                             : platform::StandardLocations::applicationSupportDirectory();
    if (!base || base->isEmpty())
        return std::nullopt;
    return QDir(*base).filePath(QStringLiteral("rezuror/pending-summaries"));
}

std::expected<void, QString> PendingSessionSummaries::mark(const QUuid& sessionID)
{
    const auto folder = directory();
    if (!folder)
        return std::unexpected(QStringLiteral("No Application Support folder is known."));
    if (auto made = platform::ensurePrivateDirectory(*folder); !made)
        return made;
    const QString path = QDir(*folder).filePath(platform::upperUuidString(sessionID));
    // A regular file is already the mark, so marking twice succeeds. Another kind of entry, such
    // as a symbolic link, has to go first, because exclusive creation fails on a name in use.
    if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink())
        return {};
    (void)platform::removeFileEntry(path);
    return platform::createExclusiveFile(path);
}

void PendingSessionSummaries::clear(const QUuid& sessionID)
{
    if (const auto folder = directory())
        (void)platform::removeFileEntry(
            QDir(*folder).filePath(platform::upperUuidString(sessionID)));
}

std::vector<QUuid> PendingSessionSummaries::sessionIDs() const
{
    std::vector<QUuid> ids;
    const auto folder = directory();
    if (!folder)
        return ids;
    for (const QFileInfo& info : QDir(*folder).entryInfoList(QDir::Files)) {
        if (info.isSymLink())
            continue;
        // A file whose name does not parse as a UUID is passed over.
        if (const auto id = platform::parseUuid(info.fileName()))
            ids.push_back(*id);
    }
    return ids;
}

} // namespace rezuror
