#pragma once

#include "cloud/ProviderAPIKeyStatus.h"
#include "dictation/TranslationDictationRuntimeSnapshot.h"
#include "transcription/LiveTranslationMode.h"
#include "translation/TranslationAPIKeyPresence.h"

#include <QString>

#include <functional>

#include <optional>

namespace rezuror {

class DictationMenuController;

// The controller's translation: the translation key's state, the live-translation settings
// with the cloud pipeline they require, and the switch of the dictation runtime to the live
// stream for a translation capture, given back when the capture ends. It publishes through
// the controller, which owns it and alone calls it, on the GUI thread.
class DictationTranslationRuntime {
public:
    explicit DictationTranslationRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    bool hasAvailableTranslationAPIKey() const;
    // The key a translation runs with, as last read from the keyring on a worker: a
    // translation takes it from here, since the keyring may stall for many seconds.
    const std::optional<QString>& availableTranslationAPIKey() const { return translationAPIKey_; }
    void setTranslationAPIKeyStatus(const ProviderAPIKeyStatus& status);
    void loadLiveTranslationSettingsAtStart();
    void saveLiveTranslationSettings();
    // The pipeline enforcement, and after it the processing mode derived again.
    void applyLiveTranslationCloudPipelineSelection();
    // The start mode, the checks and the runtime switch of a translation trigger; false when
    // the start is refused.
    bool prepareTranslationTrigger();
    void restoreTranslationDictationRuntimeIfNeeded();

private:
    // The controller tells whether the runtime is switched.
    friend class DictationMenuController;

    void applyTranslationAPIKeyPresence(const TranslationAPIKeyPresence& presence);
    // Runs `change` on the keyring's worker and reads the key's state again there; back on
    // this thread the state is applied and the status says `done` when `change` returned
    // true, else `failed`.
    void changeTranslationAPIKey(std::function<bool(TranslationAPIKeyStoring&)> change,
                                 const QString& done, const QString& failed);
    void prepareLiveTranslationDictationModeIfNeeded(const LiveTranslationMode& mode);

    DictationMenuController& controller_;
    std::optional<TranslationDictationRuntimeSnapshot> translationDictationRuntimeSnapshot_;
    std::optional<QString> translationAPIKey_;
};

} // namespace rezuror
