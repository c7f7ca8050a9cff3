/*
 * Turns the history list into a compact JSON array and back. Encoding writes five fixed keys per
 * entry and adds the delivery keys only when they are set. Decoding is all or nothing: each entry
 * is checked for types, then for parsable values, and one bad entry rejects the whole list, so a
 * caller can tell damaged data from an empty history.
 */
#include "delivery/ClipboardHistoryEntry.h"

#include "platform/foundation/Iso8601.h"
#include "platform/foundation/Uuid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace rezuror {

QByteArray ClipboardHistoryEntry::encodeList(const QList<ClipboardHistoryEntry>& entries)
{
    QJsonArray array;
    for (const ClipboardHistoryEntry& entry : entries) {
        // QJsonObject keeps its keys sorted by name, so the order written here is not the order in
        // the output; readers must go by key.
        QJsonObject object{
            {QStringLiteral("id"), platform::upperUuidString(entry.id)},
            {QStringLiteral("text"), entry.text},
            {QStringLiteral("mode"), toRawValue(entry.mode)},
            {QStringLiteral("timestamp"), platform::formatIso8601(entry.timestamp)},
            {QStringLiteral("isPinned"), entry.isPinned},
        };
        if (entry.deliveryWay)
            object.insert(QStringLiteral("deliveryWay"), *entry.deliveryWay);
        if (entry.deliveryWayDescription)
            object.insert(QStringLiteral("deliveryWayDescription"), *entry.deliveryWayDescription);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<ClipboardHistoryEntry>>
ClipboardHistoryEntry::decodeList(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Empty input is a parse error and gives no value, while "[]" gives a list with no entries.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QList<ClipboardHistoryEntry> entries;
    for (const QJsonValue& value : document.array()) {
        // Of three elements with a broken second one, the caller gets none, not the two good ones.
        if (!value.isObject()) {
            return std::nullopt;
        }
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue text = object.value(QStringLiteral("text"));
        const QJsonValue mode = object.value(QStringLiteral("mode"));
        const QJsonValue timestamp = object.value(QStringLiteral("timestamp"));
        const QJsonValue pinned = object.value(QStringLiteral("isPinned"));
        // A missing key yields an undefined value and fails here as well. Without the check,
        // toString() would turn a number stored as "text" into an empty string and the entry would
        // load with its text lost.
        if (!id.isString() || !text.isString() || !mode.isString() || !timestamp.isString()) {
            return std::nullopt;
        }
        const std::optional<QUuid> uuid = platform::parseUuid(id.toString());
        const std::optional<DictationProcessingMode> processingMode =
            dictationProcessingModeFromRawValue(mode.toString());
        const std::optional<QDateTime> date = platform::parseIso8601(timestamp.toString());
        // A missing or null pin flag reads as false, as the local-state recovery reads it;
        // any other non-Boolean value is malformed.
        const bool pinFlagAbsent = pinned.isUndefined() || pinned.isNull();
        // The right JSON type is not enough: the id, mode and timestamp strings must also parse.
        // For the pin, null passes, but 1 or the string "true" rejects the list.
        if (!uuid || !processingMode || !date || (!pinFlagAbsent && !pinned.isBool())) {
            return std::nullopt;
        }
        // The way is read the same way: absent or null is none, a string is kept, anything
        // else is malformed.
        const auto optionalText = [&](const QString& key,
                                      std::optional<QString>& into) -> bool {
            const QJsonValue value = object.value(key);
            if (value.isUndefined() || value.isNull())
                return true;
            if (!value.isString())
                return false;
            into = value.toString();
            return true;
        };
        // The default covers the absent or null pin flag let through above; other types have been
        // rejected by now.
        ClipboardHistoryEntry entry{*uuid, text.toString(), *processingMode, *date,
                                    pinned.toBool(false)};
        if (!optionalText(QStringLiteral("deliveryWay"), entry.deliveryWay) ||
            !optionalText(QStringLiteral("deliveryWayDescription"),
                          entry.deliveryWayDescription)) {
            return std::nullopt;
        }
        entries.append(std::move(entry));
    }
    return entries;
}

} // namespace rezuror
