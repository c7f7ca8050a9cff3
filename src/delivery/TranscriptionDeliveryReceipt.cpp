/*
 * Converts a delivery receipt to JSON and back, with the enums stored as their raw strings.
 * Reading is all or nothing: a single missing or unusable field gives nullopt, never a receipt
 * filled up with defaults.
 */
#include "delivery/TranscriptionDeliveryReceipt.h"

#include "delivery/OrderedJsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace rezuror {

QByteArray TranscriptionDeliveryReceipt::toJson() const
{
    // Converting to UTC makes the text independent of the local zone: 12:00:00.500 at +02:00 is
    // written as 10:00:00.500Z.
    return OrderedJsonWriter()
        .add(QStringLiteral("strategy"), toRawValue(strategy))
        .add(QStringLiteral("status"), toRawValue(status))
        .add(QStringLiteral("reason"), toRawValue(reason))
        .add(QStringLiteral("targetMatched"), targetMatched)
        .add(QStringLiteral("completedAt"), completedAt.toUTC().toString(Qt::ISODateWithMs))
        .finish();
}

std::optional<TranscriptionDeliveryReceipt>
TranscriptionDeliveryReceipt::fromJson(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Covers text that does not parse as well as valid JSON with an array at the top.
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue matched = object.value(QStringLiteral("targetMatched"));
    const QJsonValue date = object.value(QStringLiteral("completedAt"));
    const auto strategy = transcriptionDeliveryStrategyFromRawValue(
        object.value(QStringLiteral("strategy")).toString());
    const auto status =
        transcriptionDeliveryStatusFromRawValue(object.value(QStringLiteral("status")).toString());
    const auto reason =
        smartInsertionReasonFromRawValue(object.value(QStringLiteral("reason")).toString());
    // The Boolean and the date are checked by type, because toBool and toString would quietly turn
    // a wrong type into false or an empty string.
    if (!strategy || !status || !reason || !matched.isBool() || !date.isString()) {
        return std::nullopt;
    }
    const QDateTime completedAt = QDateTime::fromString(date.toString(), Qt::ISODateWithMs);
    if (!completedAt.isValid()) {
        return std::nullopt;
    }
    return TranscriptionDeliveryReceipt{*strategy, *status, *reason, matched.toBool(), completedAt};
}

} // namespace rezuror
