#pragma once

#include "platform/defaults/UserDefaults.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <deque>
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

// Encodes lists that change by a record or two at a time (logs, newest first), keeping each
// record's JSON beside it: a list that gained one record costs the encoding of that record
// and a copy of the others' bytes, not the encoding of the whole list. Records are told
// apart by their `id`; a record that changed under the same id is encoded afresh. The
// result decodes exactly as `encode`'s does.
//
// The usual change (records added at the front, the oldest cut at the back) is followed in
// place, one comparison a record: a log of a thousand records takes a save per record on
// the GUI thread, and rebuilding an index of them each time made every save of a full log
// cost ten times a fresh one's. Any other change (a record gone from the middle, a new
// order) is matched by id instead.
template <typename Record> class CachedArrayEncoder {
public:
    template <typename EncodeRecord>
    QByteArray encode(const std::vector<Record>& records, EncodeRecord encodeRecord,
                      std::size_t limit)
    {
        const std::size_t count = std::min(records.size(), limit);
        const auto encoded = [&](const Record& record) {
            return Encoded{record,
                           QJsonDocument(encodeRecord(record)).toJson(QJsonDocument::Compact)};
        };
        if (const std::optional<std::size_t> added = addedAtFront(records, count)) {
            kept_.resize(count - *added);
            for (std::size_t index = 0; index < kept_.size(); ++index) {
                if (!(kept_[index].record == records[*added + index])) {
                    kept_[index] = encoded(records[*added + index]);
                }
            }
            for (std::size_t index = *added; index-- > 0;) {
                kept_.push_front(encoded(records[index]));
            }
        } else {
            QHash<QUuid, Encoded> previous;
            previous.reserve(static_cast<qsizetype>(kept_.size()));
            for (Encoded& entry : kept_) {
                const QUuid id = entry.record.id;
                previous.emplace(id, std::move(entry));
            }
            kept_.clear();
            for (std::size_t index = 0; index < count; ++index) {
                const Record& record = records[index];
                const auto found = previous.find(record.id);
                if (found != previous.end() && found->record == record) {
                    kept_.push_back(std::move(*found));
                    previous.erase(found);
                } else {
                    kept_.push_back(encoded(record));
                }
            }
        }

        QByteArray document;
        document.reserve(lastSize_ + lastSize_ / 8 + 2);
        document.append('[');
        for (std::size_t index = 0; index < kept_.size(); ++index) {
            if (index > 0) {
                document.append(',');
            }
            document.append(kept_[index].bytes);
        }
        document.append(']');
        lastSize_ = document.size();
        return document;
    }

private:
    struct Encoded {
        Record record;
        QByteArray bytes;
    };

    // How many records came in at the front since the last encoding, if the others are the
    // kept ones in their order (by id; the oldest may be gone). Nothing kept yet: all of them.
    std::optional<std::size_t> addedAtFront(const std::vector<Record>& records,
                                            std::size_t count) const
    {
        if (kept_.empty()) {
            return count;
        }
        std::size_t added = 0;
        while (added < count && !(records[added].id == kept_.front().record.id)) {
            ++added;
        }
        if (added == count || count - added > kept_.size()) {
            return std::nullopt;
        }
        for (std::size_t index = 0; index < count - added; ++index) {
            if (!(kept_[index].record.id == records[added + index].id)) {
                return std::nullopt;
            }
        }
        return added;
    }

    // Newest first, as the last document holds them.
    std::deque<Encoded> kept_;
    qsizetype lastSize_ = 0;
};

// The key's suffix under which an undecodable document's bytes are kept.
inline QString corruptCopyKey(const QString& key)
{
    return key + QStringLiteral(".corrupt");
}

// Keeps the bytes of a damaged document under "<key>.corrupt". A copy already kept there is
// the evidence of an earlier damage and is not replaced: the new bytes go to the first free
// "<key>.corrupt-2", "<key>.corrupt-3", … instead. Bytes already kept under one of these
// keys are not kept twice, so reading the same damaged document again adds nothing.
inline void preserveCorruptCopy(platform::UserDefaults& defaults, const QString& key,
                                const QByteArray& bytes)
{
    QString target = corruptCopyKey(key);
    for (int attempt = 2; defaults.contains(target); ++attempt) {
        if (defaults.dataValue(target) == bytes) {
            return;
        }
        target = corruptCopyKey(key) + QStringLiteral("-%1").arg(attempt);
    }
    defaults.setData(target, bytes);
}

// Reads the document under `key`: no value or a value that is not data gives an empty list;
// a document that does not decode is kept byte for byte (`preserveCorruptCopy`) and gives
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
        preserveCorruptCopy(defaults, key, *bytes);
        return {};
    }
    return std::move(*records);
}

} // namespace rezuror::JsonArrayDocument
