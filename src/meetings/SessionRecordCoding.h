#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace rezuror::SessionRecordCoding {

// The value forms of the session records' coded form: UUIDs as upper-case text, dates as
// ISO 8601 in UTC with milliseconds (so a segment's time stamp reads back equal), numbers
// as JSON numbers. Readers refuse a value of another type.

QJsonValue encodeUuid(const QUuid& uuid);
QJsonValue encodeDate(const QDateTime& date);

std::optional<QUuid> decodeUuid(const QJsonValue& value);
std::optional<QDateTime> decodeDate(const QJsonValue& value);
std::optional<QString> decodeString(const QJsonValue& value);
std::optional<double> decodeDouble(const QJsonValue& value);
std::optional<int> decodeInt(const QJsonValue& value);
std::optional<bool> decodeBool(const QJsonValue& value);

// An optional key: absent or null is "no value" (ok), any other value must decode.
template <typename T, typename Decode>
bool decodeOptional(const QJsonObject& object, const QString& key, Decode decode,
                    std::optional<T>& out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    out = decode(value);
    return out.has_value();
}

} // namespace rezuror::SessionRecordCoding
