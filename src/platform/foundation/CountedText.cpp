/*
 * Builds count-and-noun text; -1 takes the plural too, as only 1 is singular.
 */
#include "platform/foundation/CountedText.h"

namespace rezuror::platform {

QString countedText(qint64 count, const QString& singular, const QString& plural)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

} // namespace rezuror::platform
