/*
 * Turns JSON fields into typed values while one flag, ok_, gathers the failures. Getters reach the
 * object through present(), directly or by way of another getter, and on bad input return a
 * default or no value instead of stopping. The flag only goes from true to false, so a caller can
 * read its fields in any order and test ok() once before using them.
 */
#include "storage/JsonObjectReader.h"

#include "platform/foundation/Iso8601.h"
#include "platform/foundation/Uuid.h"

#include <cmath>

namespace rezuror {

// A missing key and one set to null are treated alike; `required` alone decides whether that is a
// failure.
std::optional<QJsonValue> JsonObjectReader::present(const QString& key, bool required)
{
    const QJsonValue value = object_.value(key);
    if (value.isUndefined() || value.isNull()) {
        if (required) {
            ok_ = false;
        }
        return std::nullopt;
    }
    return value;
}

// The checks run on the double, with a bound just under 2^63 (about 9.22e18) so that the value
// fits qint64: 3.0 passes, 3.5 does not. toInteger() then reads the original value, because a
// double would turn 9007199254740993 into 9007199254740992.
std::optional<qint64> JsonObjectReader::integerFrom(const QJsonValue& value)
{
    const double number = value.toDouble();
    if (!value.isDouble() || !std::isfinite(number) || std::trunc(number) != number ||
        std::fabs(number) >= 9.2e18) {
        ok_ = false;
        return std::nullopt;
    }
    return value.toInteger();
}

QString JsonObjectReader::requiredString(const QString& key)
{
    const std::optional<QJsonValue> value = present(key, true);
    if (value && !value->isString()) {
        ok_ = false;
    }
    return value ? value->toString() : QString();
}

std::optional<QString> JsonObjectReader::optionalString(const QString& key)
{
    const std::optional<QJsonValue> value = present(key, false);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isString()) {
        ok_ = false;
        return std::nullopt;
    }
    return value->toString();
}

// Returns 0 on failure, the same as for a stored 0; ok() tells the two apart.
qint64 JsonObjectReader::requiredInteger(const QString& key)
{
    const std::optional<QJsonValue> value = present(key, true);
    return value ? integerFrom(*value).value_or(0) : 0;
}

std::optional<qint64> JsonObjectReader::optionalInteger(const QString& key)
{
    const std::optional<QJsonValue> value = present(key, false);
    return value ? integerFrom(*value) : std::nullopt;
}

double JsonObjectReader::requiredNumber(const QString& key)
{
    const std::optional<QJsonValue> value = present(key, true);
    if (value && !value->isDouble()) {
        ok_ = false;
    }
    return value ? value->toDouble() : 0;
}

std::optional<double> JsonObjectReader::optionalNumber(const QString& key)
{
    const std::optional<QJsonValue> value = present(key, false);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isDouble()) {
        ok_ = false;
        return std::nullopt;
    }
    return value->toDouble();
}

std::optional<bool> JsonObjectReader::optionalBool(const QString& key)
{
    const std::optional<QJsonValue> value = present(key, false);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isBool()) {
        ok_ = false;
        return std::nullopt;
    }
    return value->toBool();
}

// When the key is missing, requiredString() has already cleared ok_; the test here adds text that
// is there but does not parse.
QUuid JsonObjectReader::requiredUuid(const QString& key)
{
    const std::optional<QUuid> uuid = platform::parseUuid(requiredString(key));
    if (!uuid) {
        ok_ = false;
    }
    return uuid.value_or(QUuid());
}

// Malformed text gives no value, just as a missing key does, but only the malformed text clears
// ok_.
std::optional<QUuid> JsonObjectReader::optionalUuid(const QString& key)
{
    const std::optional<QString> text = optionalString(key);
    if (!text) {
        return std::nullopt;
    }
    const std::optional<QUuid> uuid = platform::parseUuid(*text);
    if (!uuid) {
        ok_ = false;
    }
    return uuid;
}

QDateTime JsonObjectReader::requiredDate(const QString& key)
{
    const std::optional<QDateTime> date = platform::parseIso8601(requiredString(key));
    if (!date) {
        ok_ = false;
    }
    return date.value_or(QDateTime());
}

std::optional<QJsonObject> JsonObjectReader::optionalObject(const QString& key)
{
    const std::optional<QJsonValue> value = present(key, false);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isObject()) {
        ok_ = false;
        return std::nullopt;
    }
    return value->toObject();
}

} // namespace rezuror
