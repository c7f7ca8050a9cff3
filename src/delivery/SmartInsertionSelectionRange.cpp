/*
 * Writes a selection range as JSON and reads it back, accepting only an object whose two values
 * are whole numbers.
 */
#include "delivery/SmartInsertionSelectionRange.h"

#include "delivery/OrderedJsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace rezuror {

QByteArray SmartInsertionSelectionRange::toJson() const
{
    return OrderedJsonWriter()
        .add(QStringLiteral("location"), location)
        .add(QStringLiteral("length"), length)
        .finish();
}

std::optional<SmartInsertionSelectionRange>
SmartInsertionSelectionRange::fromJson(const QByteArray& json)
{
    // Malformed input yields a null document, which the isObject test below turns away.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue location = document.object().value(QStringLiteral("location"));
    const QJsonValue length = document.object().value(QStringLiteral("length"));
    for (const QJsonValue& value : {location, length}) {
        // toInteger falls back to 0 for a fractional number, so 2.5 fails the comparison. A
        // missing key gives an undefined value and fails isDouble.
        if (!value.isDouble() || static_cast<double>(value.toInteger()) != value.toDouble()) {
            return std::nullopt;
        }
    }
    // Negative numbers are let through; the planner and isEligibleTextTarget reject them later.
    return SmartInsertionSelectionRange{location.toInteger(), length.toInteger()};
}

} // namespace rezuror
