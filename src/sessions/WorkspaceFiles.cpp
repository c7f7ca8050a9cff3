/*
 * Finds the folder for agent workspaces, writes files into such folders and answers questions
 * about paths. The writers pass on the error text of the platform helpers they call, and
 * `liesInside` compares paths only after resolving links in both.
 */
#include "sessions/WorkspaceFiles.h"

#include "platform/foundation/PrivateFiles.h"
#include "storage/LocalStorageLocations.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

namespace rezuror::WorkspaceFiles {

std::optional<QString> workspacesRoot(const std::optional<QString>& appSupportDirectory)
{
    const auto product = LocalStorageLocations::rootDirectory(appSupportDirectory);
    if (!product) {
        return std::nullopt;
    }
    return QDir(*product).filePath(LocalStorageLocations::agentWorkspacesFolderName);
}

std::expected<void, QString> ensureFolder(const QString& path)
{
    return platform::ensurePrivateDirectory(path);
}

// Refuses names that would step to another folder or split into several parts when appended to a
// path.
bool isSinglePathComponent(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

namespace {

// The path with every existing leading part resolved through its links.
QString resolved(const QString& path)
{
    QString existing =
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    QString rest;
    // Climbs to the nearest existing ancestor, collecting the missing names: for "/w/new/a.md"
    // with only "/w" present, `rest` becomes "new/a.md". The parent test ends the climb at the
    // root.
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        if (parent == existing) {
            break;
        }
        rest = rest.isEmpty() ? info.fileName() : info.fileName() + QLatin1Char('/') + rest;
        existing = parent;
    }
    // Only an existing path has a canonical form, hence the climb above; when it comes back empty,
    // the unresolved path is used.
    QString base = QFileInfo(existing).canonicalFilePath();
    if (base.isEmpty()) {
        base = existing;
    }
    return QDir::cleanPath(rest.isEmpty() ? base : base + QLatin1Char('/') + rest);
}

} // namespace

bool liesInside(const QString& path, const QString& folder)
{
    const QString inner = resolved(path);
    QString outer = resolved(folder);
    // The closing slash keeps "/w/ab" from counting as inside "/w/a".
    if (!outer.endsWith(QLatin1Char('/'))) {
        outer += QLatin1Char('/');
    }
    // A folder isn't inside itself; the size test matters for the root, where both sides are "/".
    return inner.startsWith(outer) && inner.size() > outer.size();
}

std::expected<void, QString> writeJSON(const QString& path, const QJsonObject& object)
{
    // QJsonObject keeps its keys sorted, so the document lists them in ascending order.
    return platform::writeFileAtomically(path,
                                         QJsonDocument(object).toJson(QJsonDocument::Indented));
}

std::expected<void, QString> writeText(const QString& path, const QString& text)
{
    return platform::writeFileAtomically(path, text.toUtf8());
}

} // namespace rezuror::WorkspaceFiles
