/*
 * Formats transcript lines with a time stamp that grows an hour part only when needed.
 */
#include "sessions/TranscriptFormatting.h"

#include <cmath>
#include <limits>

namespace rezuror::TranscriptFormatting {

QString timestamp(double offsetSeconds)
{
    qint64 seconds = 0;
    // NaN, infinities and negative offsets fail this test and keep the 0 set above.
    if (std::isfinite(offsetSeconds) && offsetSeconds > 0) {
        const double floored = std::floor(offsetSeconds);
        // Capped before the cast, because converting a double outside the integer's range is
        // undefined behaviour.
        seconds = floored >= static_cast<double>(std::numeric_limits<qint64>::max() / 2)
                      ? std::numeric_limits<qint64>::max() / 2
                      : static_cast<qint64>(floored);
    }
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    // 3725.9 is floored to 3725 and gives "1:02:05"; 59.9 gives "00:59". Hours are not padded.
    if (seconds >= 3600) {
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(rest, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(rest, 2, 10, QLatin1Char('0'));
}

QString line(double offsetSeconds, const QString& label, const QString& text)
{
    return QLatin1Char('[') + timestamp(offsetSeconds) + QStringLiteral("] ") + label +
           QStringLiteral(": ") + text;
}

} // namespace rezuror::TranscriptFormatting
