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
class DownloadedModelStoring {
public:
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

    // Deletes what downloads that never finished (the program was ended meanwhile) left in
    // the partial-download folder. Only while no download runs.
    virtual void discardPartialDownloads() = 0;
};

} // namespace rezuror
