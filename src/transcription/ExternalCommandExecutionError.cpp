/*
 * Builds the sentence for a command that failed to start or ran too long, using the fields that
 * its kind fills.
 */
#include "transcription/ExternalCommandExecutionError.h"

namespace rezuror {

QString ExternalCommandExecutionError::description() const
{
    switch (kind) {
    case Kind::launchFailed:
        return QStringLiteral("Failed to launch ") + path + QStringLiteral(": ") + message;
    case Kind::timedOut: {
        // Fractional seconds, shown with four significant digits: 1500 ms reads "1.5".
        const double seconds = std::chrono::duration<double>(timeout).count();
        return QStringLiteral("Stopped ") + path + QStringLiteral(" after it ran longer than ") +
               QString::number(seconds, 'g', 4) + QStringLiteral(" s.");
    }
    }
    return {};
}

} // namespace rezuror
