#include "audio/StaleRecordingCleanup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rezuror {

QStringList StaleRecordingCleanup::recordingNamePatterns()
{
    return {QStringLiteral("rezuror-recording-*"), QStringLiteral("rezuror-cloud-*.wav"),
            QStringLiteral("rezuror-session-cloud-*.wav")};
}

QStringList StaleRecordingCleanup::removeStaleRecordings(const QString& folder,
                                                         const QDateTime& processStart)
{
    QStringList removed;
    const QFileInfoList candidates = QDir(folder).entryInfoList(
        recordingNamePatterns(), QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& candidate : candidates) {
        if (candidate.isSymLink() || !candidate.isFile() ||
            candidate.lastModified() >= processStart) {
            continue;
        }
        if (QFile::remove(candidate.filePath())) {
            removed.append(candidate.filePath());
        }
    }
    return removed;
}

} // namespace rezuror
