#include "models/WhisperModelAvailabilityChecker.h"

#include "models/FileSystemModelAvailabilityChecker.h"
#include "transcription/WhisperModelFileCheck.h"

#include <QFileInfo>

namespace rezuror {

ModelFileStatus WhisperModelAvailabilityChecker::modelFileStatus(const QString& path) const
{
    ModelFileStatus status = FileSystemModelAvailabilityChecker().modelFileStatus(path);
    // Only a file that can be measured is judged; an unreadable one stays as it is.
    if (!status.sizeBytes || !QFileInfo(path).isFile()) {
        return status;
    }
    if (const auto check = checkWhisperModelFile(path); !check) {
        status.damage = check.error();
    }
    return status;
}

} // namespace rezuror
