#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace rezuror {

// The database's mirror of one downloaded local model, with the time it was last used.
struct LocalModelRegistryRecord {
    QString modelID;
    QString displayName;
    QString filePath;
    qint64 sizeBytes = 0;
    QDateTime downloadedAt;
    std::optional<QDateTime> lastUsedAt; // absent keeps a stored time on upsert

    bool operator==(const LocalModelRegistryRecord&) const = default;
};

} // namespace rezuror
