#pragma once

#include "platform/foundation/Iso8601.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <optional>

namespace rezuror {

// One downloaded local model as the registry file "registry.json" lists it.
struct DownloadedModelRecord {
    QString modelID;  // catalogue id of the model
    QString filePath; // absolute path of the model file in the models folder
    qint64 size = 0;  // bytes, when it was registered
    QDateTime downloadDate;
    int modelVersion = 1; // version of the local file layout; always 1

    bool operator==(const DownloadedModelRecord&) const = default;
};

// The registry's keys; dates as UTC with whole seconds and "Z".
inline QJsonObject toJson(const DownloadedModelRecord& record)
{
    return QJsonObject{
        {QStringLiteral("download_date"), platform::formatIso8601(record.downloadDate)},
        {QStringLiteral("file_path"), record.filePath},
        {QStringLiteral("model_id"), record.modelID},
        {QStringLiteral("model_version"), record.modelVersion},
        {QStringLiteral("size"), record.size},
    };
}

// All five keys are required; a value of the wrong type or a date in another form gives no
// record. Unknown keys are ignored.
inline std::optional<DownloadedModelRecord> downloadedModelRecordFromJson(const QJsonObject& object)
{
    const QJsonValue modelID = object.value(QStringLiteral("model_id"));
    const QJsonValue filePath = object.value(QStringLiteral("file_path"));
    const QJsonValue size = object.value(QStringLiteral("size"));
    const QJsonValue downloadDate = object.value(QStringLiteral("download_date"));
    const QJsonValue modelVersion = object.value(QStringLiteral("model_version"));
    const auto isInteger = [](const QJsonValue& value) {
        return value.isDouble() && std::isfinite(value.toDouble()) &&
               std::trunc(value.toDouble()) == value.toDouble();
    };
    if (!modelID.isString() || !filePath.isString() || !downloadDate.isString() ||
        !isInteger(size) || !isInteger(modelVersion) ||
        !downloadDate.toString().endsWith(QLatin1Char('Z'))) {
        return std::nullopt;
    }
    const std::optional<QDateTime> date = platform::parseIso8601(downloadDate.toString());
    if (!date) {
        return std::nullopt;
    }
    return DownloadedModelRecord{modelID.toString(), filePath.toString(), size.toInteger(), *date,
                                 static_cast<int>(modelVersion.toInteger())};
}

} // namespace rezuror
