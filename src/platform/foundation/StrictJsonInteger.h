#pragma once

#include <QJsonValue>
#include <QtGlobal>

#include <cmath>
#include <optional>

namespace rezuror {

// An integer read from JSON, the way a strict decoder reads one: a number with no
// fractional part inside the 64-bit range. Anything else (text, true, 1.5, 1e308) is no
// integer; a peer's number is never converted unchecked, since a double outside the range
// has no integer value at all.
inline std::optional<qint64> strictJsonInteger(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9.2e18 ||
        number > 9.2e18) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

} // namespace rezuror
