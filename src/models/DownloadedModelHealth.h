#pragma once

#include "models/DownloadedModelRecord.h"

#include <QString>

#include <optional>

namespace rezuror {

class DownloadedModelStoring;
class ModelAvailabilityChecking;

// Whether a registered model can be used. Only `downloaded` models transcribe.
enum class DownloadedModelHealth {
    downloaded,      // the file is there and its size matches (or cannot be read)
    corrupt,         // the file's size differs from the registered one, the checker found it
                     // damaged inside, or the record is bad
    needsRedownload, // no file at the registered path
};

QString toRawValue(DownloadedModelHealth health);
std::optional<DownloadedModelHealth> downloadedModelHealthFromRawValue(const QString& raw);

// The health of one record. A record whose path the store does not vouch for (outside the
// models folder, another model's name, a link) is `corrupt` and its path is never examined.
DownloadedModelHealth downloadedModelHealth(const DownloadedModelRecord& record,
                                            const DownloadedModelStoring& store,
                                            const ModelAvailabilityChecking& checker);

} // namespace rezuror
