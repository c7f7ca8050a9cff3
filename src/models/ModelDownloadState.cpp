/*
 * Answers questions about one snapshot of the model state by looking ids up in its catalogue and
 * maps. The lookups change nothing and return copies, so an answer outlives the snapshot it came
 * from.
 */
#include "models/ModelDownloadState.h"

#include <algorithm>

namespace rezuror {

QString ModelDownloadState::modelDisplayName(const QString& id) const
{
    const auto found = std::ranges::find(availableModels, id, &DictationModelOption::id);
    return found != availableModels.end() ? found->displayName : id;
}

std::optional<DownloadedModelHealth>
ModelDownloadState::downloadedModelHealth(const QString& id) const
{
    const auto found = downloadedModelHealthByID.find(id);
    return found != downloadedModelHealthByID.end() ? std::optional(found->second) : std::nullopt;
}

std::optional<DownloadedModelRecord>
ModelDownloadState::downloadedModelRecord(const QString& id) const
{
    const auto found = downloadedModelRecords.find(id);
    return found != downloadedModelRecords.end() ? std::optional(found->second) : std::nullopt;
}

bool ModelDownloadState::isModelSelectable(const QString& id) const
{
    // An id without a health entry gives an empty optional, which never equals `downloaded`, so
    // unknown models need no check of their own.
    return downloadedModelHealth(id) == DownloadedModelHealth::downloaded &&
           std::ranges::any_of(availableModels,
                               [&](const DictationModelOption& option) { return option.id == id; });
}

std::vector<DictationModelOption> ModelDownloadState::downloadedModels() const
{
    std::vector<DictationModelOption> models;
    // Walking the catalogue instead of the id set keeps catalogue order and drops ids no longer
    // listed there.
    std::ranges::copy_if(
        availableModels, std::back_inserter(models),
        [&](const DictationModelOption& option) { return downloadedModelIDs.contains(option.id); });
    return models;
}

bool ModelDownloadState::differsOnlyInDownloadProgress(const ModelDownloadState& shown,
                                                       const ModelDownloadState& next)
{
    if (shown == next || !shown.activeDownload || !next.activeDownload ||
        shown.activeDownload->modelID != next.activeDownload->modelID)
        return false;
    // With the shown download put into a copy of `next`, any difference left lies outside the
    // download. Going from 10 to 20 bytes gives true; a new `lastErrorMessage` as well gives
    // false.
    ModelDownloadState moved = next;
    moved.activeDownload = shown.activeDownload;
    return moved == shown;
}

} // namespace rezuror
