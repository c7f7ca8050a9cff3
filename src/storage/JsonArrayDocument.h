#pragma once

#include "platform/defaults/UserDefaults.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace rezuror::JsonArrayDocument {

// A stored document that is a JSON array of records. One record that does not decode makes
// the whole document undecodable (no value), as a reader that skipped it would silently
// lose data on the next save.
template <typename Record, typename DecodeRecord>
std::optional<std::vector<Record>> decode(const QByteArray& bytes, DecodeRecord decodeRecord)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    std::vector<Record> records;
    const QJsonArray array = document.array();
    records.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue& value : array) {
        if (!value.isObject()) {
            return std::nullopt;
        }
        std::optional<Record> record = decodeRecord(value.toObject());
        if (!record) {
            return std::nullopt;
        }
        records.push_back(std::move(*record));
    }
    return records;
}

// Encodes at most `limit` records from the front of the list.
template <typename Record, typename EncodeRecord>
QByteArray encode(const std::vector<Record>& records, EncodeRecord encodeRecord, std::size_t limit)
{
    QJsonArray array;
    for (std::size_t index = 0; index < records.size() && index < limit; ++index) {
        array.append(encodeRecord(records[index]));
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The key's suffix under which an undecodable document's bytes are kept.
inline QString corruptCopyKey(const QString& key)
{
    return key + QStringLiteral(".corrupt");
}

// Reads the document under `key`: no value or a value that is not data gives an empty list;
// a document that does not decode is copied byte for byte under "<key>.corrupt" and gives
// an empty list, leaving the key itself for the next save to replace.
template <typename Record, typename DecodeRecord>
std::vector<Record> loadPreservingCorruptCopy(platform::UserDefaults& defaults, const QString& key,
                                              DecodeRecord decodeRecord)
{
    const std::optional<QByteArray> bytes = defaults.dataValue(key);
    if (!bytes) {
        return {};
    }
    std::optional<std::vector<Record>> records = decode<Record>(*bytes, decodeRecord);
    if (!records) {
        defaults.setData(corruptCopyKey(key), *bytes);
        return {};
    }
    return std::move(*records);
}

} // namespace rezuror::JsonArrayDocument
