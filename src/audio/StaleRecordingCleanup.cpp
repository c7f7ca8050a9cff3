#include "audio/StaleRecordingCleanup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rezuror {

QStringList StaleRecordingCleanup::recordingNamePatterns()
{
    // Dictations; meeting chunks of the microphone and of a kept system recording
    // ("rezuror-session-<id>-chunk-<n>.caf", "rezuror-session-<id>-system-<n>.caf", and the
    // cloud copies "rezuror-session-cloud-*.wav"); and the system audio being captured.
    return {QStringLiteral("rezuror-recording-*"), QStringLiteral("rezuror-cloud-*.wav"),
            QStringLiteral("rezuror-session-*"), QStringLiteral("rezuror-system-audio-*")};
}

QStringList StaleRecordingCleanup::removeStaleRecordings(const QString& folder,
                                                         const QDateTime& processStart,
                                                         const std::function<bool(const QString&)>& keep)
{
    QStringList removed;
    const QFileInfoList candidates = QDir(folder).entryInfoList(
        recordingNamePatterns(), QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& candidate : candidates) {
        if (candidate.isSymLink() || !candidate.isFile() ||
            candidate.lastModified() >= processStart || (keep && keep(candidate.fileName()))) {
            continue;
        }
        if (QFile::remove(candidate.filePath())) {
            removed.append(candidate.filePath());
        }
    }
    return removed;
}

} // namespace rezuror
