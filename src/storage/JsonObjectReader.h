#pragma once

#include "storage/RawValues.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace rezuror {

// Reads the fields of one stored JSON object strictly: a missing required key, a value of
// the wrong type or an unknown enumeration string marks the object as undecodable, so a
// damaged document is noticed instead of being read half. Optional keys may be missing or
// null; unknown keys are ignored.
class JsonObjectReader {
public:
    explicit JsonObjectReader(QJsonObject object) : object_(std::move(object)) {}

    bool ok() const { return ok_; }

    QString requiredString(const QString& key);
    std::optional<QString> optionalString(const QString& key);
    qint64 requiredInteger(const QString& key);
    std::optional<qint64> optionalInteger(const QString& key);
    std::optional<double> optionalNumber(const QString& key);
    double requiredNumber(const QString& key);
    std::optional<bool> optionalBool(const QString& key);
    QUuid requiredUuid(const QString& key);
    std::optional<QUuid> optionalUuid(const QString& key);
    // ISO 8601 with whole seconds.
    QDateTime requiredDate(const QString& key);
    std::optional<QJsonObject> optionalObject(const QString& key);

    template <typename Enumeration> Enumeration requiredEnum(const QString& key)
    {
        return decodeEnum<Enumeration>(requiredString(key)).value_or(Enumeration{});
    }

    template <typename Enumeration> std::optional<Enumeration> optionalEnum(const QString& key)
    {
        const std::optional<QString> raw = optionalString(key);
        if (!raw) {
            return std::nullopt;
        }
        return decodeEnum<Enumeration>(*raw);
    }

private:
    template <typename Enumeration> std::optional<Enumeration> decodeEnum(const QString& raw)
    {
        std::optional<Enumeration> value = fromRawValue<Enumeration>(raw);
        if (!value) {
            ok_ = false;
        }
        return value;
    }

    // The value when present and not null; marks a missing required value.
    std::optional<QJsonValue> present(const QString& key, bool required);
    std::optional<qint64> integerFrom(const QJsonValue& value);

    QJsonObject object_;
    bool ok_ = true;
};

} // namespace rezuror
