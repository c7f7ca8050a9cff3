/*
 * Keeps a copy of a dictation recording under a fixed name in a private folder. The folder is made
 * first, then the old copy is removed, the new one written and its permissions narrowed; a folder
 * or copy failure is printed and gives no path.
 */
#include "audio/DictationDebugAudioRetention.h"

#include "platform/foundation/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rezuror::DictationDebugAudioRetention {

std::optional<QString> retainRecordingIfEnabled(const QString& recordingPath, const std::optional<QString>& folder,
                                                bool force, const AudioDiagnostics& diagnostics)
{
    if (!force || !folder || !QFileInfo::exists(recordingPath)) {
        return std::nullopt;
    }
    // Recordings are the user's voice: the folder is private like every data folder.
    if (auto made = platform::ensurePrivateDirectory(*folder); !made) {
        diagnostics.print(QStringLiteral("[rezuror] Failed to create dictation debug audio directory %1: %2")
                              .arg(*folder, made.error()));
        return std::nullopt;
    }
    // Only the part after the last dot counts: "a.b.wav" gives "wav", and a name without a dot
    // falls back to "caf".
    const QString extension = QFileInfo(recordingPath).suffix();
    const QString target =
        QDir(*folder).filePath(QStringLiteral("last-dictation.") + (extension.isEmpty() ? QStringLiteral("caf") : extension));
    // exists() follows links, so a dangling link needs its own test. The removal must come first
    // because QFile's copy refuses to overwrite.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        QFile::remove(target);
    }
    QFile source(recordingPath);
    if (!source.copy(target)) {
        diagnostics.print(
            QStringLiteral("[rezuror] Failed to retain dictation debug audio at %1: %2").arg(target, source.errorString()));
        return std::nullopt;
    }
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    diagnostics.print(QStringLiteral("[rezuror] Retained debug dictation audio: %1").arg(target));
    return target;
}

} // namespace rezuror::DictationDebugAudioRetention
