/*
 * Parses reply bytes into a JSON object and reads string members from it, returning each problem
 * as a ResponseDecodingError value. requiredString is built on optionalString, so both reject a
 * wrong type with the same message and differ only when the member has no value.
 */
#include "cloud/CloudJsonDecoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace rezuror::CloudJsonDecoding {

std::expected<QJsonObject, ResponseDecodingError> object(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        return std::unexpected(ResponseDecodingError{QStringLiteral("not JSON")});
    }
    // A top-level array such as [] parses without error, so it has to be turned away separately.
    if (!document.isObject()) {
        return std::unexpected(ResponseDecodingError{QStringLiteral("not a JSON object")});
    }
    return document.object();
}

std::expected<std::optional<QString>, ResponseDecodingError>
optionalString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::optional<QString>();
    }
    if (!value.isString()) {
        return std::unexpected(ResponseDecodingError{key + QStringLiteral(" is not a string")});
    }
    return std::optional<QString>(value.toString());
}

std::expected<QString, ResponseDecodingError> requiredString(const QJsonObject& object,
                                                             const QString& key)
{
    auto value = optionalString(object, key);
    if (!value) {
        return std::unexpected(value.error());
    }
    // An absent member and a null one both arrive here as an empty optional; an empty string is a
    // value and passes.
    if (!*value) {
        return std::unexpected(ResponseDecodingError{key + QStringLiteral(" is missing")});
    }
    return **value;
}

} // namespace rezuror::CloudJsonDecoding
