#pragma once

#include "models/DownloadedModelRegistryPayload.h"
#include "models/DownloadedModelStoring.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace rezuror {

// Model files and "registry.json" in <base>/rezuror/models, where the base is the user's
// Application Support folder unless one is given. The same folder serves every build channel.
// Downloads in progress live in the models folder's private ".partial" folder: on the same
// disk as the models (a runtime folder is often a small memory-backed file system that cannot
// hold a large model), so that registering a finished download is a rename, never a copy.
class AppSupportDownloadedModelStore final : public DownloadedModelStoring {
public:
    using RegistryPayload = DownloadedModelRegistryPayload;

    static constexpr int modelVersion = 1;
    // Placeholder files and simulated downloads are padded with zero bytes to this size.
    static constexpr qsizetype placeholderByteCount = 262'144;

    explicit AppSupportDownloadedModelStore(
        std::optional<QString> appSupportDirectoryURL = std::nullopt);

    std::expected<std::vector<DownloadedModelRecord>, ModelStoreError>
    loadDownloadedModelRecords() const override;
    std::expected<DownloadedModelRecord, ModelStoreError>
    markModelDownloaded(const QString& modelID,
                        const std::optional<DownloadedModelArtifact>& artifact) override;
    std::expected<bool, ModelStoreError> removeDownloadedModel(const QString& modelID) override;
    std::expected<QString, ModelStoreError>
    modelFilePath(const DownloadedModelRecord& record) const override;
    void discardPartialDownloads() override;
    std::vector<DownloadedModelRecord>
    registerPlacedModelFiles(const std::vector<PlacedModelFileName>& models,
                             const ModelAvailabilityChecking& checker) override;

    std::expected<QString, ModelStoreError> rootDirectoryURL() const;
    std::expected<QString, ModelStoreError> modelsDirectoryURL() const;
    std::expected<QString, ModelStoreError> registryFileURL() const;
    // The 0700 folder for partial downloads, created when missing.
    std::expected<QString, ModelStoreError> partialDownloadsDirectoryURL() const;

    // "<sanitised id>-v<version>.<extension>"
    static QString modelFileName(const QString& modelID, int version, const QString& fileExtension);
    // Keeps Unicode letters, marks and digits, "-" and "_"; every other scalar becomes "_", so
    // no id can name a path outside the models folder.
    static QString sanitizedModelID(const QString& modelID);
    // The temporary file's extension, else the source address's, else "bin".
    static QString resolvedFileExtension(const std::optional<DownloadedModelArtifact>& artifact);
    // "model_id=<id>\nmodel_version=<version>\n", zero-padded to 256 KiB.
    static QByteArray placeholderModelData(const QString& modelID, int version);

private:
    std::expected<void, ModelStoreError> ensureModelsDirectoryExists() const;
    std::expected<RegistryPayload, ModelStoreError> loadRegistry() const;
    std::expected<void, ModelStoreError> saveRegistry(const RegistryPayload& payload) const;
    // Puts the record in place of the model's others, in id order, and saves the registry.
    std::expected<void, ModelStoreError> saveRecord(RegistryPayload& registry,
                                                    const DownloadedModelRecord& record) const;
    // A file already under the stored name becomes the model's record as it lies.
    std::expected<DownloadedModelRecord, ModelStoreError>
    registerFileInPlace(const QString& modelID, const QString& path);
    static std::expected<qint64, ModelStoreError> fileSize(const QString& path);
    // Deletes a registered file, but only one `modelFilePath` vouches for.
    std::expected<void, ModelStoreError>
    deleteRegisteredFile(const DownloadedModelRecord& record) const;

    std::optional<QString> appSupportDirectoryURL_;
};

} // namespace rezuror
