#pragma once

#include <QJsonValue>
#include <QVariant>

#include <optional>

namespace rezuror::platform::DefaultsValueCoding {

// Brings a value to the canonical types the defaults store (bool, qlonglong, double,
// QString, QByteArray, QVariantList, QVariantMap), recursively. No value when any part is
// of another kind.
std::optional<QVariant> normalized(const QVariant& value);

// Each value is written as a one-key object naming its kind, so that the document keeps
// integers, doubles, strings and data apart: {"int": 3}, {"double": 3}, {"string": "3"},
// {"data": "<base64>"}, {"bool": true}, {"array": [...]}, {"dict": {...}}.
QJsonValue encode(const QVariant& normalizedValue);
std::optional<QVariant> decode(const QJsonValue& json);

} // namespace rezuror::platform::DefaultsValueCoding
