#pragma once

#include "models/DownloadedModelArtifact.h"
#include "models/DownloadedModelRecord.h"
#include "models/ModelStoreError.h"

#include <QString>

#include <expected>
#include <optional>
#include <vector>

namespace rezuror {

// The registry of downloaded models and their files. Every operation reads the registry file
// afresh; nothing is kept in memory between calls.
class ModelAvailabilityChecking;

class DownloadedModelStoring {
public:
    // A catalogue model and the file name its catalogue publishes it under.
    struct PlacedModelFileName {
        QString modelID;
        QString catalogueFileName;
    };

    virtual ~DownloadedModelStoring() = default;

    // The records in file order (sorted by model id). Callers read an error as no models.
    virtual std::expected<std::vector<DownloadedModelRecord>, ModelStoreError>
    loadDownloadedModelRecords() const = 0;

    // Registers the model, moving the artifact's file into the models folder (or writing a
    // placeholder file without one), and returns the new or kept record. The file is moved
    // whole or not at all: no half-written model file is ever left in the models folder.
    virtual std::expected<DownloadedModelRecord, ModelStoreError>
    markModelDownloaded(const QString& modelID,
                        const std::optional<DownloadedModelArtifact>& artifact) = 0;

    // Deletes the model's file and record; false when no record had the id.
    virtual std::expected<bool, ModelStoreError> removeDownloadedModel(const QString& modelID) = 0;

    // The record's model file, but only when it is a file this store could have written: a
    // name of the record's own model id directly inside the models folder, and no link.
    // Whoever loads or measures a model file goes through this, so an edited registry cannot
    // point the program at another file.
    virtual std::expected<QString, ModelStoreError>
    modelFilePath(const DownloadedModelRecord& record) const = 0;

    // Model files the user put in the models folder himself (copied from another machine, or
    // left there when the registry was reset): for each listed model the registry has no
    // usable file for, a file under the catalogue's file name or under the name a download is
    // stored by is registered as that model's download, once `checker` finds it a sound model,
    // and moved to the stored name. Links are never taken. Answers the records made.
    virtual std::vector<DownloadedModelRecord>
    registerPlacedModelFiles(const std::vector<PlacedModelFileName>& models,
                             const ModelAvailabilityChecking& checker) = 0;

    // Deletes what downloads that never finished (the program was ended meanwhile) left in
    // the partial-download folder. Only while no download runs.
    virtual void discardPartialDownloads() = 0;
};

} // namespace rezuror
