/*
 * Typed reads on top of `object`, the one lookup a concrete store supplies. Each getter calls it
 * once and decides on the returned value alone, so nothing is cached and no lock is taken here.
 * Bool, string, data, array and dictionary reads demand the exact stored type; the integer and
 * double reads also cross over to each other, and booleanReading converts instead of refusing.
 */
#include "platform/defaults/UserDefaults.h"

#include <cmath>

namespace rezuror::platform {

UserDefaults::~UserDefaults() = default;

namespace {

// Compares the type before converting, because QVariant converts on its own: the string "1" asked
// for as a bool would come back true instead of absent.
template <typename T>
std::optional<T> valueOfType(const std::optional<QVariant>& stored, QMetaType::Type type)
{
    if (!stored || stored->metaType().id() != type) {
        return std::nullopt;
    }
    return stored->value<T>();
}

} // namespace

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    return valueOfType<bool>(object(key), QMetaType::Bool);
}

std::optional<bool> UserDefaults::booleanReading(const QString& key) const
{
    const std::optional<QVariant> stored = object(key);
    if (!stored) {
        return std::nullopt;
    }
    switch (stored->typeId()) {
    case QMetaType::Bool:
        return stored->toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
        return stored->toLongLong() != 0;
    case QMetaType::Double:
        // NaN compares unequal to zero and so reads as true.
        return stored->toDouble() != 0;
    case QMetaType::QString: {
        const QString text = stored->toString();
        qsizetype i = 0;
        while (i < text.size() && text[i].isSpace()) {
            ++i;
        }
        // The first letter alone decides, so "Tuesday" reads as true just like "true".
        if (i < text.size() && QStringLiteral("YyTt").contains(text[i])) {
            return true;
        }
        if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            ++i;
        }
        // With the zeros skipped, the next character decides: "-007" stops at 7 and is true, "000"
        // runs out of text and "0.5" stops at the point, so both are false.
        while (i < text.size() && text[i] == QLatin1Char('0')) {
            ++i;
        }
        return i < text.size() && text[i] >= QLatin1Char('1') && text[i] <= QLatin1Char('9');
    }
    default:
        return false;
    }
}

std::optional<qint64> UserDefaults::integerValue(const QString& key) const
{
    const std::optional<QVariant> stored = object(key);
    if (!stored) {
        return std::nullopt;
    }
    if (stored->metaType().id() == QMetaType::LongLong) {
        return stored->toLongLong();
    }
    if (stored->metaType().id() == QMetaType::Double) {
        const double number = stored->toDouble();
        // The bound lies just inside the qint64 limit of about 9.22e18, since casting a double
        // beyond that limit is undefined. 3.0 gives 3; 3.5, infinity and NaN give no value.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.2e18) {
            return static_cast<qint64>(number);
        }
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    const std::optional<QVariant> stored = object(key);
    if (!stored) {
        return std::nullopt;
    }
    if (stored->metaType().id() == QMetaType::Double) {
        return stored->toDouble();
    }
    if (stored->metaType().id() == QMetaType::LongLong) {
        // Integers beyond 2^53 may be rounded to the nearest double.
        return static_cast<double>(stored->toLongLong());
    }
    return std::nullopt;
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    return valueOfType<QString>(object(key), QMetaType::QString);
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const
{
    return valueOfType<QByteArray>(object(key), QMetaType::QByteArray);
}

std::optional<QVariantList> UserDefaults::arrayValue(const QString& key) const
{
    return valueOfType<QVariantList>(object(key), QMetaType::QVariantList);
}

std::optional<QVariantMap> UserDefaults::dictionaryValue(const QString& key) const
{
    return valueOfType<QVariantMap>(object(key), QMetaType::QVariantMap);
}

} // namespace rezuror::platform
