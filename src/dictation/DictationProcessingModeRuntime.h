#pragma once

#include "cloud/CloudSTTModel.h"
#include "cloud/CloudSTTProvider.h"
#include "cloud/ProviderAPIKeyStatus.h"
#include "models/NotesTranscriptionBackend.h"
#include "models/TranscriptionModelSelection.h"
#include "platform/keyring/KeyringError.h"
#include "transcription/DictationProcessingMode.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace rezuror {

class DictationMenuController;

// The controller's processing mode and cloud selection: the mode a selection resolves to,
// the publication of each choice, the providers' keys read and saved off the GUI thread, and the cloud
// selections kept from start-up until their provider has a key. It publishes through the
// controller, which owns it and alone calls it, on the GUI thread.
class DictationProcessingModeRuntime {
public:
    explicit DictationProcessingModeRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    void resolveProcessingModeAtStart();
    // After the models are loaded: the stored selections, checked against the saved keys.
    void resolveModelSelectionsAtStart();
    DictationProcessingMode resolveProcessingModeForCloud(DictationProcessingMode mode) const;
    bool canUseCloudSelection(const TranscriptionModelSelection& selection) const;
    DictationProcessingMode
    resolvedProcessingMode(const TranscriptionModelSelection& selection) const;
    // The active model's offline selection; an empty id without one.
    TranscriptionModelSelection offlineFallbackSelection() const;
    // The current provider and model for a cloud choice, else the offline fallback.
    TranscriptionModelSelection selectionForCloudChoice(bool cloud) const;
    void publishProcessingMode(DictationProcessingMode mode);
    void publishDictationModelSelection(const TranscriptionModelSelection& selection);
    void publishMeetingModelSelection(const TranscriptionModelSelection& selection);
    void publishNotesTranscriptionBackend(NotesTranscriptionBackend backend);
    void publishCloudSTTProvider(CloudSTTProvider provider);
    void publishCloudSTTModel(CloudSTTModel model);
    void setProviderAPIKeyStatus(const ProviderAPIKeyStatus& status);
    void setCachedProviderAPIKey(const std::optional<QString>& key);
    void setProviderAPIKeyPresence(bool present, CloudSTTProvider provider);
    void refreshProviderAPIKeyState(CloudSTTProvider provider, bool includeAllProviders);
    // Runs `work`, which calls the keyring, on a worker thread; it posts its outcome back.
    // Such work runs one at a time in the order asked, so a remove never overtakes a save.
    void runKeyringWork(std::function<void()> work);
    // The provider's key as last read from the keyring or saved to it by this program: a
    // capture's start takes it from here, since the keyring may stall for many seconds.
    std::optional<QString> knownProviderAPIKey(CloudSTTProvider provider) const;
    // The controller's end: key reads and saves still running use the key store, which may go
    // right after the controller.
    void waitForProviderAPIKeyReloads();
    void restoreDeferredCloudSelectionsIfPossible(CloudSTTProvider provider);

private:
    // The controller's key actions, its live stream and its translation read the key and
    // the kept selections.
    friend class DictationMenuController;
    friend class DictationTranslationRuntime;

    void applyProviderAPIKeyReload(CloudSTTProvider provider,
                                   const std::map<CloudSTTProvider, std::optional<QString>>& keys);
    void setKnownProviderAPIKey(CloudSTTProvider provider, const std::optional<QString>& key);
    // The outcome of a save: the key as it read back after it (none when it did not), and the
    // keyring's error when the save itself failed.
    void applyProviderAPIKeySave(CloudSTTProvider provider, const QString& key,
                                 const std::optional<QString>& readBack,
                                 const std::optional<platform::KeyringError>& failure);

    DictationMenuController& controller_;
    std::optional<DictationProcessingMode> deferredRequestedProcessingMode_;
    // The current provider's trimmed key, for the connection test; never published.
    std::optional<QString> providerAPIKey_;
    // Cloud selections kept from start-up until their provider gets a key in this run.
    std::optional<TranscriptionModelSelection> deferredDictationCloudSelection_;
    std::optional<TranscriptionModelSelection> deferredMeetingCloudSelection_;
    std::map<CloudSTTProvider, QString> knownProviderAPIKeys_;
    std::vector<QFuture<void>> providerAPIKeyReloads_;
    // The keyring work asked last, which the next waits for.
    QFuture<void> lastKeyringWork_;
};

} // namespace rezuror
