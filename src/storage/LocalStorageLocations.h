#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace rezuror {

// Where the local stores keep their files. The database, the "models" folder and the agent
// workspaces live in the product folder itself, without a channel suffix, so every build
// channel shares them; only retained audio lives in the channel's folder.
namespace LocalStorageLocations {

inline const QString productFolderName = QStringLiteral("rezuror");
inline const QString databaseFileName = QStringLiteral("local_storage.sqlite3");
inline const QString modelsFolderName = QStringLiteral("models");
inline const QString modelRegistryFileName = QStringLiteral("registry.json");
inline const QString agentWorkspacesFolderName = QStringLiteral("agent-workspaces");
inline const QStringList retainedAudioFolderNames = {QStringLiteral("dictation-audio"),
                                                     QStringLiteral("meeting-audio"),
                                                     QStringLiteral("debug-audio")};

// The given base folder (else the user's Application Support folder) followed by `folder`;
// no value when no base folder can be found. Nothing is created.
std::optional<QString> rootDirectory(const std::optional<QString>& appSupportDirectory,
                                     const QString& folder = productFolderName);

// The database file and its "-wal" and "-shm" companions, in this order.
QStringList sqliteArtifactPaths(const QString& databasePath);

} // namespace LocalStorageLocations

} // namespace rezuror
