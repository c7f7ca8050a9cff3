#pragma once

#include "models/ModelDownloadState.h"
#include "models/ModelDownloading.h"

#include <QObject>
#include <QString>

#include <expected>
#include <memory>

namespace rezuror {

class ActiveModelStoring;
class DictationModelCatalogProviding;
class DownloadedModelStoring;
class ModelAvailabilityChecking;

// Keeps `ModelDownloadState` in step with the registry and one download at a time: start,
// progress, registration of the result, failure, cancellation, removal and the choice of the
// active model. Lives on the GUI thread; the controller publishes its state.
class ModelDownloadCoordinator : public QObject {
    Q_OBJECT
public:
    static inline const QString downloadFailedMessage =
        QStringLiteral("Model download failed. Check your connection and try again.");
    static inline const QString removalFailedMessage =
        QStringLiteral("Model removal failed. Try again.");

    ModelDownloadCoordinator(const DictationModelCatalogProviding& catalog,
                             ModelDownloading& downloader, DownloadedModelStoring& store,
                             const ModelAvailabilityChecking& checker,
                             ActiveModelStoring& activeModelStore, QObject* parent = nullptr);
    ~ModelDownloadCoordinator() override;

    const ModelDownloadState& state() const { return state_; }

    // Reads the registry again (an unreadable one reads as no models), judges each model's
    // health and chooses the active model: `preferredModelID` when it is usable, else the
    // saved one, else the first usable one in catalogue order.
    void reload(const std::optional<QString>& preferredModelID = std::nullopt);

    // False (and nothing changes) for an id outside the catalogue, a model that is already
    // healthy, or while another download runs.
    bool startDownload(const QString& modelID);
    // Ends the running download; no error is recorded.
    void cancelDownload();
    // Removes the model's file and record; on failure the error is `removalFailedMessage`.
    std::expected<void, QString> removeModel(const QString& modelID);

    // The file of the active model, when it is usable and its record names a file of ours.
    std::optional<QString> activeModelFilePath() const;

signals:
    void stateChanged();
    // A download was registered (for mirroring into the local database and warm-up).
    void modelRegistered(const rezuror::DownloadedModelRecord& record);

private:
    void finishDownload(quint64 generation, const QString& modelID, ModelDownloadResult result);
    void setState(ModelDownloadState state);

    const DictationModelCatalogProviding& catalog_;
    ModelDownloading& downloader_;
    DownloadedModelStoring& store_;
    const ModelAvailabilityChecking& checker_;
    ActiveModelStoring& activeModelStore_;
    ModelDownloadState state_;
    std::shared_ptr<ModelDownloadTask> task_;
    // Each download gets a new number; a finishing download whose number is no longer the
    // current one (it was cancelled, and another may have started) leaves the state alone.
    quint64 generation_ = 0;
};

} // namespace rezuror
