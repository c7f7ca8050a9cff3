#include "sessions/SessionRecordingSaveOutcome.h"

namespace rezuror {

QString SessionRecordingSaveOutcome::userMessage() const
{
    if (saved) {
        return {};
    }
    if (recoveryFilePath) {
        return QStringLiteral("The session could not be saved. Its transcript was kept in ") +
               *recoveryFilePath + QStringLiteral(" and will be saved with the next session.");
    }
    // Nothing on disk took it: the program keeps it in memory and tries again.
    return QStringLiteral("The session could not be saved: the disk is full or the data folder cannot be "
                          "written. rezuror keeps it and saves it as soon as there is room, at the latest "
                          "when it quits.");
}

} // namespace rezuror
