/*
 * Turns a running recording's elapsed time into clock text.
 */
#include "audio/RecordingLiveFeedbackState.h"

#include <cmath>

namespace rezuror {

QString RecordingLiveFeedbackState::elapsedDisplayString() const
{
    // Negative, infinite and NaN times all read as zero, so the cast below gets a finite value:
    // 3725.9 gives "1:02:05".
    const double safe = std::isfinite(elapsedSeconds) && elapsedSeconds > 0 ? elapsedSeconds : 0.0;
    const auto seconds = static_cast<long long>(std::floor(safe));
    if (seconds < 3600) {
        return QString::asprintf("%02lld:%02lld", seconds % 3600 / 60, seconds % 60);
    }
    return QString::asprintf("%lld:%02lld:%02lld", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

} // namespace rezuror
