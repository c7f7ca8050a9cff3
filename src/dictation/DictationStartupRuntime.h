#pragma once

#include <QString>

#include <optional>

namespace rezuror {

class DictationMenuController;

// The controller's start-up steps of its own: the recovery of damaged local data before any
// store reads, the settings and models loaded at start, and the warm-up and download prompt
// put off until start-up has finished. The controller's constructor calls them in order.
class DictationStartupRuntime {
public:
    explicit DictationStartupRuntime(DictationMenuController& controller) : controller_(controller)
    {
    }

    void runLocalStateRecovery();
    void loadPersistedSettings();
    void loadModels();
    void scheduleDeferredInitialModelDownloadPrompt();

private:
    void writeBackActiveModelID(const std::optional<QString>& persistedActiveModelID);
    void scheduleDeferredInitialModelWarmUp();

    DictationMenuController& controller_;
};

} // namespace rezuror
