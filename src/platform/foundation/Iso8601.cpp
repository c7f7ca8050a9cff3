/*
 * Converts between QDateTime and ISO 8601 text, with UTC as the result on both sides. Parsing
 * checks in two stages: a regular expression settles the shape, then QDate, QTime and the offset
 * limits settle the values.
 */
#include "platform/foundation/Iso8601.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace rezuror::platform {

QString formatIso8601(const QDateTime& date)
{
    QDateTime utc = date.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseIso8601(const QString& text, FractionalSeconds fractions)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(\.(\d{1,9}))?(Z|([+-])(\d{2}):?(\d{2}))$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    if (match.hasCaptured(7) && fractions == FractionalSeconds::reject) {
        return std::nullopt;
    }
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    int milliseconds = 0;
    if (match.hasCaptured(8)) {
        // Pads, then cuts to three digits: "5" becomes 500 and "123456789" becomes 123, so finer
        // digits are dropped, not rounded.
        milliseconds = (match.captured(8) + QStringLiteral("00")).left(3).toInt();
    }
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    const QTime time(hour, minute, second, milliseconds);
    // The pattern lets 2026-02-30 and hour 25 through; they stop here, as does a leap second
    // written as :60.
    if (!day.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    if (match.captured(9) != QLatin1String("Z")) {
        const int hours = match.captured(11).toInt();
        const int minutes = match.captured(12).toInt();
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        // "+02:30" gives 9000 and "-02:30" gives -9000, so 12:00+02:30 comes back as 09:30 UTC.
        offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(10) == QLatin1String("-") ? -1 : 1);
    }
    QDateTime date(day, time, QTimeZone(offsetSeconds));
    return date.toUTC();
}

} // namespace rezuror::platform
