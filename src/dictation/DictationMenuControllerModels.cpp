// Model download, deletion and the two mirrors of the model registry: the published state and
// the local database.
#include "dictation/DictationModelDownloadRuntime.h"

#include "dictation/DictationMenuController.h"

#include "models/DownloadedModelStoring.h"
#include "models/ModelDownloadCoordinator.h"
#include "models/ModelDownloading.h"
#include "storage/LocalStorageWriting.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <algorithm>

namespace rezuror {

// Takes a model from request through transfer and registration to activation. The controller
// methods test each request against modelDownloadState_, and the download runtime tags its
// callbacks with a generation number so that results of a cancelled transfer are discarded. The
// downloaded-model store leads: once it has changed, the database row is written or removed, the
// published health, ids and records are rebuilt from the store, and only then is the active model
// chosen again. activeDownload doubles as a lock that keeps downloads, deletions and folder
// registration apart.
void DictationMenuController::downloadModel(const QString& modelID)
{
    const auto& catalogue = modelDownloadState_.availableModels;
    // An id outside the catalogue is ignored without an error message or a signal.
    if (std::ranges::none_of(catalogue, [&](const DictationModelOption& option) {
            return option.id == modelID;
        }))
        return;
    // A model recorded as corrupt or missing its file is fetched again.
    if (modelDownloadState_.downloadedModelHealth(modelID) == DownloadedModelHealth::downloaded)
        return;
    // One download at a time, and no queue: a second request meanwhile is dropped.
    if (modelDownloadState_.activeDownload)
        return;

    modelDownload_.startDownload(modelID);
}

void DictationMenuController::cancelActiveModelDownload()
{
    // With nothing running, a cancel would still advance the generation and signal a state change.
    if (!modelDownloadState_.activeDownload)
        return;
    modelDownload_.cancelDownload();
}

// Publishes an empty active download before asking the downloader for the file. The entry has to
// exist first, because setDownloadProgress drops reports that do not match the active model id.
void DictationModelDownloadRuntime::startDownload(const QString& modelID)
{
    // Clears the speed figures of the previous transfer too; measured against another file's byte
    // count, the first speed would be meaningless.
    resetTask();
    // Speed and remaining time start empty, since both need two progress reports to compare.
    controller_.modelDownloadState_.activeDownload = ModelDownloadState::ActiveDownload{
        modelID, ModelDownloadProgress{0, std::nullopt, 0.0}, std::nullopt, std::nullopt};
    controller_.modelDownloadState_.lastErrorModelID.reset();
    controller_.modelDownloadState_.lastErrorMessage.reset();
    emit controller_.modelStateChanged();
    controller_.refreshDictationUXStateForAvailability();

    // Each download has its number; what an older (cancelled) one still reports is not ours.
    const quint64 generation = ++generation_;
    // The callbacks can outlive the controller. They hold this guarded pointer, which turns null
    // when the controller is destroyed, and reach the runtime only through it.
    QPointer<DictationMenuController> self(&controller_);
    task_ = controller_.dependencies_.modelDownloader->downloadModel(
        modelID,
        [self, generation, modelID](const ModelDownloadProgress& progress) {
            // Reports may come from another thread; the state is touched on the GUI thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, modelID, progress] {
                    // The number is compared on delivery, not when the report is queued, so a
                    // cancel that happens in between still filters the report out.
                    if (self && self->modelDownload_.generation_ == generation)
                        self->modelDownload_.setDownloadProgress(modelID, progress);
                },
                Qt::QueuedConnection);
        },
        [self, generation, modelID](ModelDownloadResult result) {
            if (self) {
                self->modelDownload_.finishModelDownload(generation, modelID, std::move(result));
            } else if (result) {
                // With the controller gone nobody is left to register the file, so it is deleted
                // here.
                QFile::remove(result->temporaryFileURL.toLocalFile());
            }
        });
}

// Sorts a result into four endings: a stale one is dropped, a cancellation clears the active
// download without an error, a failed transfer or registration publishes one fixed message, and a
// success is recorded, selected and warmed up.
void DictationModelDownloadRuntime::finishModelDownload(quint64 generation, const QString& modelID,
                                                        ModelDownloadResult result)
{
    // Say a download was started as number 4. Cancelling it moves the counter to 5, so its late
    // result, still carrying 4, ends here, and the next download runs as 6.
    if (generation != generation_) {
        // Cancelled meanwhile: even a file that arrived is dropped, silently.
        if (result)
            QFile::remove(result->temporaryFileURL.toLocalFile());
        return;
    }
    task_.reset();

    // Stays empty both when the transfer failed and when the store refused the file, so a single
    // failure branch below serves the two.
    std::optional<DownloadedModelRecord> record;
    if (result) {
        const auto registered =
            controller_.dependencies_.downloadedModelStore->markModelDownloaded(modelID, *result);
        // Registration moved the file into place; whatever is left of it is ours to delete.
        QFile::remove(result->temporaryFileURL.toLocalFile());
        if (registered)
            record = *registered;
    } else if (isCancellation(result.error())) {
        // Reached when the downloader reports a cancellation while the number is still current.
        // One made through cancelDownload has already advanced the number and ended above.
        controller_.modelDownloadState_.activeDownload.reset();
        emit controller_.modelStateChanged();
        controller_.refreshDictationUXStateForAvailability();
        return;
    }

    if (!record) {
        // The downloader's or the store's own words stay out of the interface.
        controller_.modelDownloadState_.activeDownload.reset();
        controller_.modelDownloadState_.lastErrorModelID = modelID;
        controller_.modelDownloadState_.lastErrorMessage =
            ModelDownloadCoordinator::downloadFailedMessage;
        emit controller_.modelStateChanged();
        controller_.handleStartupFailure(ModelDownloadCoordinator::downloadFailedMessage,
                                         QStringLiteral("Choose Model"),
                                         ReadyCheckAction::openModelDownload);
        return;
    }

    // The reload has to come before the selection is refreshed; until then the published records
    // do not contain the new model.
    controller_.localModel_.persistModelRegistryRecord(*record);
    controller_.localModel_.reloadDownloadedModelsFromStore();
    controller_.localModel_.refreshActiveModelSelection(modelID);
    // A fresh download is warmed whatever the unload-when-idle switch says.
    controller_.localModel_.warmUpActiveModelIfNeeded();
    // Cleared this late on purpose: the reload above already emits modelStateChanged, and a
    // listener that answers with a deletion or a folder scan is still turned away.
    controller_.modelDownloadState_.activeDownload.reset();
    controller_.modelDownloadState_.lastErrorModelID.reset();
    controller_.modelDownloadState_.lastErrorMessage.reset();
    emit controller_.modelStateChanged();
    controller_.clearResolvedModelUnavailableStartupFailureIfNeeded();
    controller_.refreshDictationUXStateForAvailability();
}

void DictationModelDownloadRuntime::setDownloadProgress(const QString& modelID,
                                                        const ModelDownloadProgress& progress)
{
    auto& active = controller_.modelDownloadState_.activeDownload;
    // A report queued before completion can be delivered after it. Finishing does not advance the
    // generation, so it is the empty active entry that stops such a report.
    if (!active || active->modelID != modelID)
        return;
    const auto now = controller_.dependencies_.modelDownloadClock
                         ? controller_.dependencies_.modelDownloadClock()
                         : std::chrono::steady_clock::now();
    // Works on a copy of the entry, so a report without new bytes or elapsed time keeps the speed
    // and estimate already shown.
    ModelDownloadState::ActiveDownload next = *active;
    next.progress = progress;
    if (progressSample_) {
        const qint64 delta = progress.bytesDownloaded - progressSample_->bytes;
        const double elapsed = std::chrono::duration<double>(now - progressSample_->time).count();
        // Guards the division and keeps a byte count that stood still or went back out of the
        // average.
        if (delta > 0 && elapsed > 0) {
            // 2,000,000 bytes in 0.5 s make 4,000,000 a second. Against a running figure of
            // 9,000,000 the average becomes 800,000 + 7,200,000 = 8,000,000, and 40,000,000 bytes
            // still to come are shown as 5 seconds.
            const double instantaneous = static_cast<double>(delta) / elapsed;
            // An exponential moving average: one slow or fast chunk moves the figure a fifth.
            const double smoothed = smoothedBytesPerSecond_
                                        ? 0.2 * instantaneous + 0.8 * *smoothedBytesPerSecond_
                                        : instantaneous;
            smoothedBytesPerSecond_ = smoothed;
            next.bytesPerSecond = smoothed;
            // Cleared first, so that an unknown total or a completed byte count shows no estimate
            // instead of the previous one.
            next.estimatedTimeRemainingSeconds.reset();
            if (progress.totalBytesExpected && progress.bytesDownloaded < *progress.totalBytesExpected &&
                smoothed > 0)
                next.estimatedTimeRemainingSeconds =
                    static_cast<double>(*progress.totalBytesExpected - progress.bytesDownloaded) /
                    smoothed;
        }
    }
    // Moves on even when the speed was not updated, so the next interval is measured from the
    // latest report.
    progressSample_ = ModelDownloadProgressSample{now, progress.bytesDownloaded};
    active = next;
    emit controller_.modelStateChanged();
}

void DictationModelDownloadRuntime::cancelDownload()
{
    // Advanced before the task is cancelled: if cancelling makes the downloader report back at
    // once, that result already counts as stale.
    ++generation_;
    resetTask();
    controller_.modelDownloadState_.activeDownload.reset();
    emit controller_.modelStateChanged();
    controller_.refreshDictationUXStateForAvailability();
}

// Shared by starting and cancelling. A finished download only lets go of its task, so its speed
// samples remain until the next start clears them here.
void DictationModelDownloadRuntime::resetTask()
{
    cancelTask();
    task_.reset();
    progressSample_.reset();
    smoothedBytesPerSecond_.reset();
}

void DictationMenuController::deleteModel(const QString& modelID)
{
    // Asks for a record, not for good health, so a model recorded as corrupt or missing its file
    // can be deleted as well.
    if (!modelDownloadState_.downloadedModelRecord(modelID))
        return;
    if (modelDownloadState_.activeDownload)
        return;
    // The model is let go before its file is removed.
    localModel_.unloadModelFromWarmUpIfNeeded(modelID);
    const auto removed = dependencies_.downloadedModelStore->removeDownloadedModel(modelID);
    if (!removed) {
        modelDownloadState_.lastErrorMessage = ModelDownloadCoordinator::removalFailedMessage;
        emit modelStateChanged();
        handleStartupFailure(ModelDownloadCoordinator::removalFailedMessage,
                             QStringLiteral("Choose Model"), ReadyCheckAction::openModelDownload);
        return;
    }
    // No error, but nothing was removed either: the database and the published state stay as they
    // are.
    if (!*removed)
        return;
    dependencies_.localStorageStore->removeModelRegistryRecord(modelID);
    localModel_.reloadDownloadedModelsFromStore();
    localModel_.refreshActiveModelSelection(std::nullopt);
    // With unload-when-idle on and no dictation in progress, the newly selected model is left
    // unloaded.
    if (!unloadModelWhenIdle_ || menuState_.recordingState != DictationRecordingState::idle)
        localModel_.warmUpActiveModelIfNeeded();
    modelDownloadState_.lastErrorMessage.reset();
    emit modelStateChanged();
    refreshDictationUXStateForAvailability();
}

// Has the store record model files that are already in the folder, then follows the same path as a
// finished download: database rows, reload, selection.
void DictationMenuController::registerPlacedModelFiles()
{
    // A download running now moves files of its own into the folder.
    if (modelDownloadState_.activeDownload)
        return;
    const auto registered = localModel_.registerPlacedModelFilesInStore();
    if (registered.empty())
        return;
    for (const DownloadedModelRecord& record : registered)
        localModel_.persistModelRegistryRecord(record);
    localModel_.reloadDownloadedModelsFromStore();
    // When several files were registered at once, the first one returned is handed to the
    // selection. The early return above guarantees there is one.
    localModel_.refreshActiveModelSelection(registered.front().modelID);
    if (!unloadModelWhenIdle_ || menuState_.recordingState != DictationRecordingState::idle)
        localModel_.warmUpActiveModelIfNeeded();
    emit modelStateChanged();
    clearResolvedModelUnavailableStartupFailureIfNeeded();
    refreshDictationUXStateForAvailability();
}

std::vector<DownloadedModelRecord> DictationLocalModelRuntime::registerPlacedModelFilesInStore()
{
    std::vector<DownloadedModelStoring::PlacedModelFileName> names;
    // The whole catalogue is offered, paired with the last path segment of the download address:
    // one ending in /models/base.bin gives base.bin.
    for (const DictationModelOption& option : controller_.modelDownloadState_.availableModels)
        names.push_back({option.id, option.downloadURL ? option.downloadURL->fileName() : QString()});
    return controller_.dependencies_.downloadedModelStore->registerPlacedModelFiles(
        names, *controller_.dependencies_.modelAvailabilityChecker);
}

void DictationLocalModelRuntime::reloadDownloadedModelsFromStore()
{
    // An unreadable or damaged registry reads as no models; the store reports nothing more.
    const auto records =
        controller_.dependencies_.downloadedModelStore->loadDownloadedModelRecords();
    // A failed read therefore empties the published health, ids and records instead of leaving the
    // earlier ones standing.
    applyDownloadedModelRecords(records.value_or(std::vector<DownloadedModelRecord>{}));
}

// Rebuilds three views of one record list and signals once at the end, so listeners of that signal
// see them in agreement.
void DictationLocalModelRuntime::applyDownloadedModelRecords(
    const std::vector<DownloadedModelRecord>& records)
{
    controller_.modelDownloadState_.downloadedModelHealthByID =
        resolveDownloadedModelHealthByID(records);
    controller_.modelDownloadState_.downloadedModelIDs.clear();
    // Only healthy models enter the id set, while the record map below keeps damaged ones too;
    // deleteModel depends on finding them there.
    for (const auto& [modelID, health] : controller_.modelDownloadState_.downloadedModelHealthByID)
        if (health == DownloadedModelHealth::downloaded)
            controller_.modelDownloadState_.downloadedModelIDs.insert(modelID);
    controller_.modelDownloadState_.downloadedModelRecords.clear();
    // A hand-edited registry may list an id twice; the first record counts, as for health.
    for (const DownloadedModelRecord& record : records)
        controller_.modelDownloadState_.downloadedModelRecords.emplace(record.modelID, record);
    emit controller_.modelStateChanged();
}

void DictationLocalModelRuntime::persistModelRegistryRecord(const DownloadedModelRecord& record)
{
    // The display name is looked up in the published model state at the time of writing, not taken
    // from the record.
    controller_.dependencies_.localStorageStore->upsertModelRegistryRecord(LocalModelRegistryRecord{
        record.modelID, controller_.modelDownloadState_.modelDisplayName(record.modelID),
        record.filePath, record.size, record.downloadDate, std::nullopt});
}

void DictationMenuController::syncModelRegistryToLocalStorage(
    const std::vector<DownloadedModelRecord>& records)
{
    // Upserts only: a row whose model left the registry some other way stays until the
    // model is deleted here.
    for (const DownloadedModelRecord& record : records)
        localModel_.persistModelRegistryRecord(record);
}

} // namespace rezuror
