/*
 * Grades a registered model and converts the grade to and from its text form. The grade comes from
 * a chain of checks that stops at the first failure: the store must vouch for the path, then the
 * checker must find the file, not contradict the registered size and report no damage.
 */
#include "models/DownloadedModelHealth.h"

#include "models/DownloadedModelStoring.h"
#include "models/ModelAvailabilityChecking.h"

namespace rezuror {

QString toRawValue(DownloadedModelHealth health)
{
    switch (health) {
    case DownloadedModelHealth::downloaded:
        return QStringLiteral("downloaded");
    case DownloadedModelHealth::corrupt:
        return QStringLiteral("corrupt");
    case DownloadedModelHealth::needsRedownload:
        return QStringLiteral("needsRedownload");
    }
    return QStringLiteral("downloaded");
}

std::optional<DownloadedModelHealth> downloadedModelHealthFromRawValue(const QString& raw)
{
    // Searching through toRawValue keeps the two directions in step; a health left out of this
    // list would read back as no value.
    for (const auto health : {DownloadedModelHealth::downloaded, DownloadedModelHealth::corrupt,
                              DownloadedModelHealth::needsRedownload}) {
        if (toRawValue(health) == raw) {
            return health;
        }
    }
    return std::nullopt;
}

DownloadedModelHealth downloadedModelHealth(const DownloadedModelRecord& record,
                                            const DownloadedModelStoring& store,
                                            const ModelAvailabilityChecking& checker)
{
    const auto path = store.modelFilePath(record);
    if (!path) {
        return DownloadedModelHealth::corrupt;
    }
    const ModelFileStatus status = checker.modelFileStatus(*path);
    if (!status.exists) {
        return DownloadedModelHealth::needsRedownload;
    }
    // A size the checker could not read is not held against the file. With 1000 bytes registered,
    // 999 on disk is corrupt.
    if (status.sizeBytes && *status.sizeBytes != record.size) {
        return DownloadedModelHealth::corrupt;
    }
    // Damage inside a file of the right size counts the same: the model is not loaded again
    // until it is downloaded again.
    if (status.damage) {
        return DownloadedModelHealth::corrupt;
    }
    return DownloadedModelHealth::downloaded;
}

} // namespace rezuror
