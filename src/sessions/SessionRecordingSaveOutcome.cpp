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
    return QStringLiteral("The session could not be saved, and its transcript could not be kept "
                          "in a recovery file.");
}

} // namespace rezuror
