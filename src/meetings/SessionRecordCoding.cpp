/*
 * Converts single values between Qt types and the JSON of session records. Each reader checks the
 * JSON type first and returns none on a mismatch, because Qt's own conversions would quietly give
 * a default such as 0 or an empty string.
 */
#include "meetings/SessionRecordCoding.h"

#include "platform/foundation/Uuid.h"

#include <QTimeZone>

#include <cmath>
#include <limits>

namespace rezuror::SessionRecordCoding {

QJsonValue encodeUuid(const QUuid& uuid)
{
    return platform::upperUuidString(uuid);
}

QJsonValue encodeDate(const QDateTime& date)
{
    // Converted before formatting, so the text ends in "Z" whatever zone the date was in.
    return date.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QUuid> decodeUuid(const QJsonValue& value)
{
    if (!value.isString()) {
        return std::nullopt;
    }
    return platform::parseUuid(value.toString());
}

std::optional<QDateTime> decodeDate(const QJsonValue& value)
{
    if (!value.isString()) {
        return std::nullopt;
    }
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!date.isValid()) {
        return std::nullopt;
    }
    // Text with another offset is accepted and normalised: 10:00 at +02:00 becomes 08:00 UTC.
    return date.toUTC();
}

std::optional<QString> decodeString(const QJsonValue& value)
{
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<double> decodeDouble(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    return value.toDouble();
}

std::optional<int> decodeInt(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // 3.0 passes, 3.5 is refused. The range is checked before the cast, since casting a double
    // that does not fit into int is undefined behaviour.
    if (!std::isfinite(number) || std::trunc(number) != number ||
        number < static_cast<double>(std::numeric_limits<int>::min()) ||
        number > static_cast<double>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

std::optional<bool> decodeBool(const QJsonValue& value)
{
    if (!value.isBool()) {
        return std::nullopt;
    }
    return value.toBool();
}

} // namespace rezuror::SessionRecordCoding
