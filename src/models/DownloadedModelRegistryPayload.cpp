/*
 * Turns the registry of downloaded models into JSON bytes and back. Decoding works inwards: the
 * document must parse, the root must be an object with an integer version and a list, and then
 * each entry goes through decodeRecord. The first failure ends the decoding with a text that says
 * what was wrong, so a caller gets either the whole registry or none of it. Both directions share
 * the key constants below, which keeps written and expected names the same.
 */
#include "models/DownloadedModelRegistryPayload.h"

#include "platform/foundation/Iso8601.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace rezuror {

namespace {

const QString recordsKey = QStringLiteral("records");
const QString schemaVersionKey = QStringLiteral("schema_version");
const QString downloadDateKey = QStringLiteral("download_date");
const QString filePathKey = QStringLiteral("file_path");
const QString payloadModelIDKey = QStringLiteral("model_id");
const QString modelVersionKey = QStringLiteral("model_version");
const QString sizeKey = QStringLiteral("size");

// JSON numbers arrive as doubles; an integer field takes only integral values that fit.
std::optional<qint64> integerValue(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // The finite and integral tests must come before the cast, because casting a NaN or an
    // out-of-range double to an integer is undefined. 1.5 fails the trunc test, while 2^53 itself
    // still passes.
    if (!std::isfinite(number) || std::trunc(number) != number ||
        std::fabs(number) > 9007199254740992.0) { // 2^53: beyond it doubles skip integers
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

std::optional<int> intValue(const QJsonValue& value)
{
    const auto number = integerValue(value);
    // Checked while still 64 bits wide, since narrowing first would hide the overflow: 2147483648
    // passes integerValue but gives no value here.
    if (!number || *number < std::numeric_limits<int>::min() ||
        *number > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

// The index is used only to name the entry in an error, counting from 0. A missing key reads as an
// undefined QJsonValue, which fails the same type test as a value of the wrong type, so one
// message covers both.
std::expected<DownloadedModelRecord, QString> decodeRecord(const QJsonValue& value, qsizetype index)
{
    const QString where = QStringLiteral("record %1").arg(index);
    if (!value.isObject()) {
        return std::unexpected(where + QStringLiteral(" is not an object"));
    }
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(payloadModelIDKey);
    const QJsonValue path = object.value(filePathKey);
    const QJsonValue date = object.value(downloadDateKey);
    if (!id.isString()) {
        return std::unexpected(where + QStringLiteral(": \"model_id\" is missing or not text"));
    }
    if (!path.isString()) {
        return std::unexpected(where + QStringLiteral(": \"file_path\" is missing or not text"));
    }
    const auto size = integerValue(object.value(sizeKey));
    if (!size) {
        return std::unexpected(where + QStringLiteral(": \"size\" is missing or not an integer"));
    }
    const auto version = intValue(object.value(modelVersionKey));
    if (!version) {
        return std::unexpected(where +
                               QStringLiteral(": \"model_version\" is missing or not an integer"));
    }
    // A date that is not text becomes no value here, so the check below handles it together with
    // text that does not parse.
    const auto parsedDate =
        date.isString() ? platform::parseIso8601(date.toString()) : std::nullopt;
    if (!parsedDate) {
        return std::unexpected(where +
                               QStringLiteral(": \"download_date\" is missing or not a date"));
    }
    return DownloadedModelRecord{id.toString(), path.toString(), *size, *parsedDate, *version};
}

} // namespace

QByteArray DownloadedModelRegistryPayload::encoded() const
{
    QJsonArray recordArray;
    for (const DownloadedModelRecord& record : records) {
        // QJsonObject keeps its keys sorted, which is the order the format asks for.
        QJsonObject object;
        object.insert(downloadDateKey, platform::formatIso8601(record.downloadDate));
        object.insert(filePathKey, record.filePath);
        object.insert(payloadModelIDKey, record.modelID);
        object.insert(modelVersionKey, record.modelVersion);
        // A double holds integers exactly up to 2^53, which is also the largest size integerValue
        // accepts when the file is read back.
        object.insert(sizeKey, static_cast<double>(record.size));
        recordArray.append(object);
    }
    QJsonObject root;
    root.insert(recordsKey, recordArray);
    root.insert(schemaVersionKey, schemaVersion);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::expected<DownloadedModelRegistryPayload, QString>
DownloadedModelRegistryPayload::decode(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return std::unexpected(parseError.errorString());
    }
    if (!document.isObject()) {
        return std::unexpected(QStringLiteral("the document is not an object"));
    }
    const QJsonObject root = document.object();
    // The number is carried into the payload as read, so encoding a decoded document writes the
    // same version again.
    const auto version = intValue(root.value(schemaVersionKey));
    if (!version) {
        return std::unexpected(QStringLiteral("\"schema_version\" is missing or not an integer"));
    }
    const QJsonValue recordsValue = root.value(recordsKey);
    if (!recordsValue.isArray()) {
        return std::unexpected(QStringLiteral("\"records\" is missing or not a list"));
    }
    DownloadedModelRegistryPayload payload;
    payload.schemaVersion = *version;
    const QJsonArray recordArray = recordsValue.toArray();
    for (qsizetype index = 0; index < recordArray.size(); ++index) {
        auto record = decodeRecord(recordArray.at(index), index);
        if (!record) {
            // One bad entry discards the records already collected, so a caller cannot mistake
            // part of a registry for all of it.
            return std::unexpected(record.error());
        }
        payload.records.push_back(std::move(*record));
    }
    return payload;
}

} // namespace rezuror
