#pragma once

#include "models/DownloadedModelHealth.h"
#include "models/DownloadedModelRecord.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace rezuror {

class DictationMenuController;

// The controller's local models: the registry's records with their health, mirrored in the
// published state and the local database, the active model chosen among them, and the one
// model kept warm. It publishes through the controller, which owns it and alone calls it, on
// the GUI thread.
class DictationLocalModelRuntime {
public:
    explicit DictationLocalModelRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    void persistModelRegistryRecord(const DownloadedModelRecord& record);
    // The store's registration of files placed in the models folder, for the catalogue's
    // models; answers the records it made (neither published nor mirrored yet).
    std::vector<DownloadedModelRecord> registerPlacedModelFilesInStore();
    void reloadDownloadedModelsFromStore();
    // Publishes health, healthy ids and records of the registry's records.
    void applyDownloadedModelRecords(const std::vector<DownloadedModelRecord>& records);
    std::map<QString, DownloadedModelHealth>
    resolveDownloadedModelHealthByID(const std::vector<DownloadedModelRecord>& records) const;
    void refreshActiveModelSelection(const std::optional<QString>& preferredModelID);
    // True when the active model is warm.
    bool warmUpActiveModelIfNeeded();
    void unloadModelFromWarmUpIfNeeded(const QString& modelID);
    void clearWarmedModel();
    bool currentRecordingRequiresLocalModel() const;

private:
    // The controller unloads the warm model when it is idle.
    friend class DictationMenuController;

    void publishActiveModelID(const std::optional<QString>& modelID);

    DictationMenuController& controller_;
    std::optional<QString> warmedModelID_;
};

} // namespace rezuror
