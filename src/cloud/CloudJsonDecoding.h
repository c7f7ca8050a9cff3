#pragma once

#include "cloud/ResponseDecodingError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

namespace rezuror::CloudJsonDecoding {

// Strict reading of the providers' reply documents: a member that is absent or null reads as
// no value, a member of another type fails the whole document.

std::expected<QJsonObject, ResponseDecodingError> object(const QByteArray& body);
std::expected<std::optional<QString>, ResponseDecodingError>
optionalString(const QJsonObject& object, const QString& key);
std::expected<QString, ResponseDecodingError> requiredString(const QJsonObject& object,
                                                             const QString& key);

} // namespace rezuror::CloudJsonDecoding
