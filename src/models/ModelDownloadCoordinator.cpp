/*
 * Runs one model download at a time and keeps the state that observers see: catalogue, registered
 * models with their health, active model, progress and last error. A finished download is
 * registered with the store, after which the state is rebuilt from the registry. A generation
 * number ties every callback to the download that started it, so reports from a cancelled download
 * change nothing. The temporary file of a successful result is removed here whether or not its
 * registration succeeds.
 */
#include "models/ModelDownloadCoordinator.h"

#include "models/ActiveModelStoring.h"
#include "models/DictationModelCatalogProviding.h"
#include "models/DownloadedModelStoring.h"
#include "models/ModelAvailabilityChecking.h"

#include <QFile>
#include <QPointer>

#include <algorithm>

namespace rezuror {

ModelDownloadCoordinator::ModelDownloadCoordinator(const DictationModelCatalogProviding& catalog,
                                                   ModelDownloading& downloader,
                                                   DownloadedModelStoring& store,
                                                   const ModelAvailabilityChecking& checker,
                                                   ActiveModelStoring& activeModelStore,
                                                   QObject* parent)
    : QObject(parent), catalog_(catalog), downloader_(downloader), store_(store), checker_(checker),
      activeModelStore_(activeModelStore)
{
    // The catalogue must be in place before reload, which starts from a copy of the current state.
    state_.availableModels = catalog_.availableModels();
    reload();
}

ModelDownloadCoordinator::~ModelDownloadCoordinator()
{
    if (task_) {
        task_->cancel();
    }
}

void ModelDownloadCoordinator::setState(ModelDownloadState state)
{
    if (state == state_) {
        return;
    }
    state_ = std::move(state);
    emit stateChanged();
}

// Rebuilds the model part of the state from the registry and the files, leaving download progress
// and errors as they are. A registry that cannot be loaded counts as empty.
void ModelDownloadCoordinator::reload(const std::optional<QString>& preferredModelID)
{
    ModelDownloadState next = state_;
    next.downloadedModelIDs.clear();
    next.downloadedModelHealthByID.clear();
    next.downloadedModelRecords.clear();
    const auto records = store_.loadDownloadedModelRecords();
    if (records) {
        for (const DownloadedModelRecord& record : *records) {
            // A hand-edited file may list an id twice; the first record counts.
            if (next.downloadedModelRecords.contains(record.modelID)) {
                continue;
            }
            const DownloadedModelHealth health = downloadedModelHealth(record, store_, checker_);
            next.downloadedModelRecords.emplace(record.modelID, record);
            next.downloadedModelHealthByID.emplace(record.modelID, health);
            if (health == DownloadedModelHealth::downloaded) {
                next.downloadedModelIDs.insert(record.modelID);
            }
        }
    }

    std::optional<QString> active;
    // The preferred id wins over the stored one, and each counts only if it is selectable in the
    // new state. If neither is, the first downloaded model takes over, or none when the list is
    // empty.
    for (const auto& candidate : {preferredModelID, activeModelStore_.loadActiveModelID()}) {
        if (candidate && next.isModelSelectable(*candidate)) {
            active = candidate;
            break;
        }
    }
    if (!active) {
        const auto models = next.downloadedModels();
        if (!models.empty()) {
            active = models.front().id;
        }
    }
    next.activeModelID = active;
    // Saved only when the choice differs from the stored one, so an ordinary reload writes
    // nothing; having no usable model also replaces a stored id.
    if (activeModelStore_.loadActiveModelID() != active) {
        activeModelStore_.saveActiveModelID(active);
    }
    setState(std::move(next));
}

bool ModelDownloadCoordinator::startDownload(const QString& modelID)
{
    const bool inCatalogue =
        std::ranges::any_of(state_.availableModels, [&](const DictationModelOption& option) {
            return option.id == modelID;
        });
    // A registered model that is corrupt or needs a new download may be fetched again; only a
    // healthy one is refused.
    if (!inCatalogue ||
        state_.downloadedModelHealth(modelID) == DownloadedModelHealth::downloaded ||
        state_.activeDownload) {
        return false;
    }
    if (task_) {
        task_->cancel();
    }
    // Each callback keeps this number. If download 1 is cancelled, the counter moves to 2, and
    // whatever still arrives with 1 is recognised as stale.
    const quint64 generation = ++generation_;
    ModelDownloadState next = state_;
    next.activeDownload = ModelDownloadState::ActiveDownload{
        modelID, {0, std::nullopt, 0.0}, std::nullopt, std::nullopt};
    next.lastErrorModelID.reset();
    next.lastErrorMessage.reset();
    setState(std::move(next));

    QPointer<ModelDownloadCoordinator> self(this);
    task_ = downloader_.downloadModel(
        modelID,
        [self, generation](const ModelDownloadProgress& progress) {
            // Reports may come from another thread; state is touched on ours only.
            QMetaObject::invokeMethod(
                self.data(),
                [self, generation, progress] {
                    // Tested when the report is handled, not when it is sent, because a queued
                    // report can arrive after the download was cancelled or finished.
                    if (!self || self->generation_ != generation || !self->state_.activeDownload) {
                        return;
                    }
                    ModelDownloadState next = self->state_;
                    next.activeDownload->progress = progress;
                    self->setState(std::move(next));
                },
                Qt::AutoConnection);
        },
        [self, generation, modelID](ModelDownloadResult result) {
            // With the coordinator gone nobody else will take over the finished file, so the
            // callback deletes it itself.
            if (self) {
                self->finishDownload(generation, modelID, std::move(result));
            } else if (result) {
                QFile::remove(result->temporaryFileURL.toLocalFile());
            }
        });
    return true;
}

void ModelDownloadCoordinator::cancelDownload()
{
    ++generation_; // whatever that download still reports is no longer ours
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    if (state_.activeDownload) {
        ModelDownloadState next = state_;
        next.activeDownload.reset();
        setState(std::move(next));
    }
}

void ModelDownloadCoordinator::finishDownload(quint64 generation, const QString& modelID,
                                              ModelDownloadResult result)
{
    // A download may have finished just before it was cancelled. Its file is deleted without being
    // registered, and the state, which may already describe a newer download, is left alone.
    if (generation != generation_) {
        if (result) {
            QFile::remove(result->temporaryFileURL.toLocalFile());
        }
        return;
    }
    task_.reset();
    if (!result) {
        ModelDownloadState next = state_;
        next.activeDownload.reset();
        // A cancellation ends the download without an error message, as it is not a failure to
        // show.
        if (!isCancellation(result.error())) {
            next.lastErrorModelID = modelID;
            next.lastErrorMessage = downloadFailedMessage;
        }
        setState(std::move(next));
        return;
    }
    // Must come before the removal below, since the store takes the model from the temporary file.
    // After a move nothing is left at that path, and the removal has no effect.
    const auto record = store_.markModelDownloaded(modelID, *result);
    // The artifact's file is ours now, and the store has copied it (or failed to).
    QFile::remove(result->temporaryFileURL.toLocalFile());
    if (!record) {
        ModelDownloadState next = state_;
        next.activeDownload.reset();
        next.lastErrorModelID = modelID;
        next.lastErrorMessage = downloadFailedMessage;
        setState(std::move(next));
        return;
    }
    ModelDownloadState next = state_;
    next.activeDownload.reset();
    next.lastErrorModelID.reset();
    next.lastErrorMessage.reset();
    // Assigned without setState, so observers are not told of a finished download before the new
    // model is listed. The reload compares against this state and may find no difference, hence
    // the unconditional signal after it.
    state_ = std::move(next);
    // Passing the id makes the new model the active one, provided it is selectable.
    reload(modelID);
    emit stateChanged();
    emit modelRegistered(*record);
}

std::expected<void, QString> ModelDownloadCoordinator::removeModel(const QString& modelID)
{
    const auto removed = store_.removeDownloadedModel(modelID);
    // Reloads before looking at the result, so the state follows the registry even when the
    // removal failed. A result of false, meaning no record had the id, still counts as success.
    reload();
    if (!removed) {
        return std::unexpected(removalFailedMessage);
    }
    return {};
}

std::optional<QString> ModelDownloadCoordinator::activeModelFilePath() const
{
    if (!state_.activeModelID) {
        return std::nullopt;
    }
    const auto record = state_.downloadedModelRecord(*state_.activeModelID);
    // The state dates from the last reload, so the store is asked for the path again below and may
    // still refuse it.
    if (!record || !state_.isModelSelectable(record->modelID)) {
        return std::nullopt;
    }
    const auto path = store_.modelFilePath(*record);
    return path ? std::optional(*path) : std::nullopt;
}

} // namespace rezuror
