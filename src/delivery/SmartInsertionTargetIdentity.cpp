/*
 * Decides whether an element's identity is usable as a target and converts it to and from JSON.
 * Reading is strict about types but not about completeness, so a parsed identity still has to pass
 * isComplete before it is used.
 */
#include "delivery/SmartInsertionTargetIdentity.h"

#include "delivery/OrderedJsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace rezuror {

// The subrole is not required. The element identifier must be present and non-empty, whereas any
// window number will do, including 0.
bool SmartInsertionTargetIdentity::isComplete() const
{
    return processIdentifier > 0 && !applicationIdentifier.isEmpty() && !role.isEmpty() &&
           elementIdentifier.has_value() && !elementIdentifier->isEmpty() &&
           windowIdentifier.has_value();
}

QByteArray SmartInsertionTargetIdentity::toJson() const
{
    OrderedJsonWriter writer;
    writer.add(QStringLiteral("processIdentifier"), static_cast<qint64>(processIdentifier))
        .add(QStringLiteral("bundleIdentifier"), applicationIdentifier)
        .add(QStringLiteral("role"), role);
    // Tests presence, not emptiness: an empty subrole is written as "" and reads back as present,
    // which keeps it unequal to an absent one.
    if (subrole) {
        writer.add(QStringLiteral("subrole"), *subrole);
    }
    if (elementIdentifier) {
        writer.add(QStringLiteral("elementIdentifier"), *elementIdentifier);
    }
    if (windowIdentifier) {
        writer.add(QStringLiteral("windowIdentifier"), *windowIdentifier);
    }
    return writer.finish();
}

namespace {

bool isWholeNumber(const QJsonValue& value)
{
    return value.isDouble() && static_cast<double>(value.toInteger()) == value.toDouble();
}

// The outer optional tells whether the field is valid, the inner one whether it was there. A
// missing key gives a set outer value holding an empty one; a value of another type, JSON null
// included, gives nullopt.
std::optional<std::optional<QString>> optionalString(const QJsonObject& object, const QString& key)
{
    if (!object.contains(key)) {
        return std::optional<QString>{};
    }
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return std::optional<QString>{value.toString()};
}

} // namespace

std::optional<SmartInsertionTargetIdentity>
SmartInsertionTargetIdentity::fromJson(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue pid = object.value(QStringLiteral("processIdentifier"));
    const QJsonValue application = object.value(QStringLiteral("bundleIdentifier"));
    const QJsonValue role = object.value(QStringLiteral("role"));
    if (!isWholeNumber(pid) || !application.isString() || !role.isString()) {
        return std::nullopt;
    }
    const qint64 pidValue = pid.toInteger();
    // Checked before narrowing to 32 bits, so 2147483648 is refused instead of turning into a
    // different process number.
    if (pidValue < std::numeric_limits<qint32>::min() ||
        pidValue > std::numeric_limits<qint32>::max()) {
        return std::nullopt;
    }
    SmartInsertionTargetIdentity identity;
    identity.processIdentifier = static_cast<qint32>(pidValue);
    identity.applicationIdentifier = application.toString();
    identity.role = role.toString();
    const auto subrole = optionalString(object, QStringLiteral("subrole"));
    const auto element = optionalString(object, QStringLiteral("elementIdentifier"));
    // Only the outer level is tested here; the assignments below then copy the inner optional,
    // which may be empty.
    if (!subrole || !element) {
        return std::nullopt;
    }
    identity.subrole = *subrole;
    identity.elementIdentifier = *element;
    // The key is looked for first so that an absent window number is accepted while one of the
    // wrong type fails the whole parse.
    if (object.contains(QStringLiteral("windowIdentifier"))) {
        const QJsonValue window = object.value(QStringLiteral("windowIdentifier"));
        if (!isWholeNumber(window)) {
            return std::nullopt;
        }
        identity.windowIdentifier = window.toInteger();
    }
    return identity;
}

} // namespace rezuror
