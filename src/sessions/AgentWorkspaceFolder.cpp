/*
 * Decides whether a stored folder path may be opened, by resolving it and the root to canonical
 * paths and comparing those as text.
 */
#include "sessions/AgentWorkspaceFolder.h"

#include <QDir>
#include <QFileInfo>

namespace rezuror {

std::optional<QString> openableAgentWorkspaceFolder(const QString& folder, const QString& workspacesRoot)
{
    if (folder.trimmed().isEmpty() || workspacesRoot.trimmed().isEmpty())
        return std::nullopt;
    const QFileInfo folderInfo(folder.trimmed());
    const QString root = QFileInfo(workspacesRoot.trimmed()).canonicalFilePath();
    const QString canonical = folderInfo.canonicalFilePath();
    // A path that does not exist has an empty canonical path. Below, with root /w, the folder /w/a
    // passes, but /w-old fails on the added slash.
    if (root.isEmpty() || canonical.isEmpty() || !QFileInfo(canonical).isDir())
        return std::nullopt;
    // Strictly below the root: the root itself holds every meeting's workspace.
    if (!canonical.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    return canonical;
}

} // namespace rezuror
