#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

namespace rezuror::WorkspaceFiles {

// Application Support (or the given base folder), "rezuror", "agent-workspaces". Not
// created here.
std::optional<QString> workspacesRoot(const std::optional<QString>& appSupportDirectory);

// Creates the folder and its missing parents, each 0700.
std::expected<void, QString> ensureFolder(const QString& path);

// Whether the text names exactly one entry of a folder: not empty, no "/", not "." or "..",
// no NUL.
bool isSinglePathComponent(const QString& name);

// Whether the path lies strictly inside the folder, after resolving "..", and symbolic links
// of the part that exists.
bool liesInside(const QString& path, const QString& folder);

// Pretty-printed UTF-8 JSON with the keys of every object in ascending order, replacing the
// file atomically (0600).
std::expected<void, QString> writeJSON(const QString& path, const QJsonObject& object);
// UTF-8 text without a byte-order mark, replacing the file atomically (0600).
std::expected<void, QString> writeText(const QString& path, const QString& text);

} // namespace rezuror::WorkspaceFiles
