/*
 * Turns a signal event into a JSON object and back. The three required members are coded by hand
 * in both directions; the optional ones go through visitObservabilitySignalFields, where a helper
 * picks the conversion from the field's type at compile time. The two helpers must cover the same
 * types, or a written field could not be read again.
 */
#include "storage/ObservabilitySignalEvent.h"

#include "platform/foundation/Iso8601.h"
#include "platform/foundation/Uuid.h"
#include "storage/JsonObjectReader.h"

#include <type_traits>

namespace rezuror {

namespace {

// The last branch takes every type not named above it and expects an enumeration with a RawValues
// table. A field of a new plain type, such as double, needs its own branch here, in readOptional
// and in the CSV exporter's cellText.
template <typename T> QJsonValue jsonValue(const T& value)
{
    if constexpr (std::is_same_v<T, QString>) {
        return value;
    } else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, bool>) {
        return QJsonValue(value);
    } else if constexpr (std::is_same_v<T, QUuid>) {
        return platform::upperUuidString(value);
    } else {
        return toRawValue(value);
    }
}

template <typename T> std::optional<T> readOptional(JsonObjectReader& reader, const QString& key)
{
    if constexpr (std::is_same_v<T, QString>) {
        return reader.optionalString(key);
    } else if constexpr (std::is_same_v<T, qint64>) {
        return reader.optionalInteger(key);
    } else if constexpr (std::is_same_v<T, bool>) {
        return reader.optionalBool(key);
    } else if constexpr (std::is_same_v<T, QUuid>) {
        return reader.optionalUuid(key);
    } else {
        return reader.optionalEnum<T>(key);
    }
}

} // namespace

QJsonObject toJson(const ObservabilitySignalEvent& event)
{
    QJsonObject object{
        {QStringLiteral("id"), platform::upperUuidString(event.id)},
        {QStringLiteral("timestamp"), platform::formatIso8601(event.timestamp)},
        {QStringLiteral("kind"), toRawValue(event.kind)},
    };
    // An absent field gets no key at all, rather than a null value.
    visitObservabilitySignalFields(event, [&](const char* key, const char*, const auto& field) {
        if (field) {
            object.insert(QLatin1String(key), jsonValue(*field));
        }
    });
    return object;
}

std::optional<ObservabilitySignalEvent> observabilitySignalEventFromJson(const QJsonObject& object)
{
    JsonObjectReader reader(object);
    ObservabilitySignalEvent event;
    // The results are used without a check after each call; the reader is asked once, at the end,
    // whether everything was fine.
    event.id = reader.requiredUuid(QStringLiteral("id"));
    event.timestamp = reader.requiredDate(QStringLiteral("timestamp"));
    event.kind = reader.requiredEnum<ObservabilitySignalKind>(QStringLiteral("kind"));
    // The field arrives as a reference to a std::optional, so the reference is removed before
    // value_type can name the type inside.
    visitObservabilitySignalFields(event, [&](const char* key, const char*, auto& field) {
        using Value = typename std::remove_reference_t<decltype(field)>::value_type;
        field = readOptional<Value>(reader, QLatin1String(key));
    });
    // One bad value drops the whole event, so a caller does not get a half-filled one.
    if (!reader.ok()) {
        return std::nullopt;
    }
    return event;
}

} // namespace rezuror
