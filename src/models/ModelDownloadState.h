#pragma once

#include "models/DictationModelOption.h"
#include "models/DownloadedModelHealth.h"
#include "models/DownloadedModelRecord.h"
#include "models/ModelDownloadProgress.h"

#include <QString>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace rezuror {

// What the interface shows about local models: the catalogue, what is downloaded and how
// healthy it is, the active model, the download in progress and the last failure.
struct ModelDownloadState {
    using DownloadedModelHealth = rezuror::DownloadedModelHealth;

    struct ActiveDownload {
        QString modelID;
        ModelDownloadProgress progress;
        std::optional<double> bytesPerSecond;
        std::optional<double> estimatedTimeRemainingSeconds;

        friend bool operator==(const ActiveDownload&, const ActiveDownload&) = default;
    };

    std::vector<DictationModelOption> availableModels;
    std::set<QString> downloadedModelIDs; // only models whose health is `downloaded`
    std::map<QString, DownloadedModelHealth> downloadedModelHealthByID;
    std::map<QString, DownloadedModelRecord> downloadedModelRecords;
    std::optional<QString> activeModelID;
    std::optional<ActiveDownload> activeDownload;
    std::optional<QString> lastErrorModelID;
    std::optional<QString> lastErrorMessage;

    // The catalogue name, else the id itself.
    QString modelDisplayName(const QString& id) const;
    std::optional<DownloadedModelHealth> downloadedModelHealth(const QString& id) const;
    std::optional<DownloadedModelRecord> downloadedModelRecord(const QString& id) const;
    // Healthy and still in the catalogue.
    bool isModelSelectable(const QString& id) const;
    // Catalogue entries that are downloaded and healthy, in catalogue order.
    std::vector<DictationModelOption> downloadedModels() const;

    // Whether `next` is `shown` with only the running download's progress, speed and time
    // left moved on (false when nothing changed).
    static bool differsOnlyInDownloadProgress(const ModelDownloadState& shown,
                                              const ModelDownloadState& next);

    friend bool operator==(const ModelDownloadState&, const ModelDownloadState&) = default;
};

} // namespace rezuror
