/*
 * Formats a byte count by dividing by 1000 until the rounded value fits its unit, then trimming
 * zeros.
 */
#include "storage/ByteCountFormatting.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace rezuror {

QString formattedFileByteCount(qint64 bytes)
{
    if (bytes == 0) {
        return QStringLiteral("Zero KB");
    }
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    // Converted before the sign is dropped, since the smallest qint64 has no positive counterpart.
    const double magnitude = std::fabs(static_cast<double>(bytes));
    if (magnitude < 1000) {
        return sign + QString::number(static_cast<qint64>(magnitude)) +
               (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    }
    static const QStringList units = {QStringLiteral("KB"), QStringLiteral("MB"),
                                      QStringLiteral("GB"), QStringLiteral("TB"),
                                      QStringLiteral("PB"), QStringLiteral("EB")};
    int unit = 0;
    double value = magnitude / 1000;
    for (;;) {
        const int decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
        const double scale = std::pow(10.0, decimals);
        // The limit is tested on the rounded value: 999600 bytes are 999.6 KB, which rounds to
        // 1000, so the loop moves on to 0.9996 MB and shows "1 MB".
        const double rounded = std::round(value * scale) / scale;
        // 999.96 MB shows as 1 GB, not "1000 MB".
        if (rounded >= 1000 && unit + 1 < units.size()) {
            value /= 1000;
            ++unit;
            continue;
        }
        QString number = QString::number(rounded, 'f', decimals);
        // Zeros are cut only behind a decimal point; otherwise "120" KB would turn into "12".
        if (number.contains(QLatin1Char('.'))) {
            while (number.endsWith(QLatin1Char('0'))) {
                number.chop(1);
            }
            if (number.endsWith(QLatin1Char('.'))) {
                number.chop(1);
            }
        }
        return sign + number + QLatin1Char(' ') + units[unit];
    }
}

} // namespace rezuror
