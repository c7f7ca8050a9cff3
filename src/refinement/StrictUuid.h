#pragma once

#include <QJsonValue>
#include <QUuid>

#include <optional>

namespace rezuror {

// A UUID read from JSON in its 36-character hyphenated text form, in either letter case.
inline std::optional<QUuid> strictJsonUuid(const QJsonValue& value)
{
    if (!value.isString() || value.toString().size() != 36) {
        return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(value.toString());
    if (uuid.isNull() &&
        value.toString() != QLatin1String("00000000-0000-0000-0000-000000000000")) {
        return std::nullopt;
    }
    return uuid;
}

} // namespace rezuror
