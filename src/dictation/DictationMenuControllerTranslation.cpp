// Translation settings and translation mode: the translation key (save, remove, test), the
// live-translation setting, and the start of a translation capture with its checks and the
// switch of the dictation runtime to live Deepgram transcription for that one run.
#include "dictation/DictationMenuController.h"

#include "cloud/ProviderAPIKeyStoring.h"
#include "translation/LiveTranslationSettingsStoring.h"
#include "translation/TranscriptTranslating.h"
#include "translation/TranscriptTranslationAPIKeyProviding.h"
#include "translation/TranslationAPIKeyPresence.h"
#include "translation/TranslationAPIKeyStoring.h"

#include <QCoreApplication>
#include <QPointer>

namespace rezuror {

namespace {

const QString openSettingsTitle = QStringLiteral("Open Settings");

TranscriptionModelSelection liveTranslationPipelineSelection()
{
    return TranscriptionModelSelection::cloud(CloudSTTProvider::deepgram,
                                              CloudSTTModel::deepgramNova3);
}

} // namespace

// The key.

bool DictationTranslationRuntime::hasAvailableTranslationAPIKey() const
{
    return controller_.hasSavedTranslationAPIKey_ ||
           controller_.isUsingDevelopmentTranslationAPIKeyFallback_;
}

void DictationTranslationRuntime::setTranslationAPIKeyStatus(const ProviderAPIKeyStatus& status)
{
    if (controller_.translationAPIKeyStatus_ == status)
        return;
    controller_.translationAPIKeyStatus_ = status;
    emit controller_.translationStateChanged();
}

void DictationTranslationRuntime::applyTranslationAPIKeyPresence(
    const TranslationAPIKeyPresence& presence)
{
    translationAPIKey_ = presence.key;
    if (presence.saved == controller_.hasSavedTranslationAPIKey_ &&
        presence.fallback == controller_.isUsingDevelopmentTranslationAPIKeyFallback_)
        return;
    controller_.hasSavedTranslationAPIKey_ = presence.saved;
    controller_.isUsingDevelopmentTranslationAPIKeyFallback_ = presence.fallback;
    emit controller_.translationStateChanged();
}

void DictationTranslationRuntime::changeTranslationAPIKey(
    std::function<bool(TranslationAPIKeyStoring&)> change, const QString& done,
    const QString& failed)
{
    // The keyring answers over D-Bus, and a stalled one may take many seconds to fail: the
    // change and the read after it run on the keyring's worker, and only their outcome comes
    // back to this thread. The controller waits for that work when it goes.
    TranslationAPIKeyStoring* store = controller_.dependencies_.translationAPIKeyStore;
    TranscriptTranslationAPIKeyProviding* keys =
        controller_.dependencies_.transcriptTranslationAPIKeyProvider;
    QPointer<DictationMenuController> self(&controller_);
    controller_.processing_.runKeyringWork(
        [self, store, keys, change = std::move(change), done, failed] {
            const bool changed = change(*store);
            const TranslationAPIKeyPresence presence = TranslationAPIKeyPresence::read(*store, *keys);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, changed, presence, done, failed] {
                    if (!self)
                        return;
                    self->translation_.applyTranslationAPIKeyPresence(presence);
                    self->translation_.setTranslationAPIKeyStatus(
                        changed ? ProviderAPIKeyStatus::success(done)
                                : ProviderAPIKeyStatus::failure(failed));
                },
                Qt::QueuedConnection);
        });
}

void DictationMenuController::clearTranslationAPIKeyStatus()
{
    // A running test or save says so until its outcome replaces it.
    if (translationAPIKeyStatus_.kind == ProviderAPIKeyStatus::Kind::testing ||
        translationAPIKeyStatus_.kind == ProviderAPIKeyStatus::Kind::saving)
        return;
    translation_.setTranslationAPIKeyStatus(ProviderAPIKeyStatus::idle());
}

void DictationMenuController::saveTranslationAPIKey(const QString& key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        translation_.setTranslationAPIKeyStatus(ProviderAPIKeyStatus::failure(
            QStringLiteral("Enter a Google Translation API key before saving.")));
        return;
    }
    translation_.setTranslationAPIKeyStatus(ProviderAPIKeyStatus::saving());
    translation_.changeTranslationAPIKey(
        [trimmed](TranslationAPIKeyStoring& store) {
            store.saveTranslationAPIKey(trimmed);
            // The keyring reports no errors here: a save counts once the key reads back
            // unchanged.
            return store.loadTranslationAPIKey() == trimmed;
        },
        QStringLiteral("Google Translation API key saved locally in the keyring."),
        QStringLiteral("Google Translation API key could not be saved to the keyring."));
}

void DictationMenuController::removeTranslationAPIKey()
{
    translation_.changeTranslationAPIKey(
        [](TranslationAPIKeyStoring& store) {
            store.removeTranslationAPIKey();
            return true;
        },
        QStringLiteral("Google Translation API key removed."), QString());
}

void DictationMenuController::testTranslationAPIKeyConnection(const QString& key)
{
    // A blank field tests the saved key, never a development fallback.
    std::optional<QString> candidate = normalizedProviderAPIKey(key);
    if (!candidate && hasSavedTranslationAPIKey_)
        candidate = translation_.availableTranslationAPIKey();
    if (!candidate) {
        translation_.setTranslationAPIKeyStatus(ProviderAPIKeyStatus::failure(
            QStringLiteral("Enter a Google Translation API key before testing.")));
        return;
    }
    translation_.setTranslationAPIKeyStatus(ProviderAPIKeyStatus::testing());
    // A second test meanwhile is not refused; whichever finishes last sets the status.
    QPointer<DictationMenuController> self(this);
    dependencies_.liveTranslationPreviewTranslator->translateInBackground(
        QStringLiteral("hello"), *candidate, QStringLiteral("en"), LiveTranslationLanguage::korean,
        this, [self](const TranscriptTranslationResult& result) {
            if (!self)
                return;
            self->translation_.setTranslationAPIKeyStatus(
                result ? ProviderAPIKeyStatus::success(QStringLiteral(
                             "Connection successful. Google Translation API key is valid."))
                       : ProviderAPIKeyStatus::failure(
                             QStringLiteral("Google Translation API key test failed. ") +
                             translationFailureDescription(result.error())));
        });
}

// The live-translation setting.

void DictationTranslationRuntime::loadLiveTranslationSettingsAtStart()
{
    controller_.liveTranslationMode_ = DictationMenuController::normalizedLiveTranslationMode(
        controller_.dependencies_.liveTranslationSettingsStore->loadLiveTranslationSettings().mode);
    // The keyring's round trips are time before the main window: the composition may have
    // begun this read already.
    const auto& dependencies = controller_.dependencies_;
    const auto presence = dependencies.translationAPIKeyPresenceAtStart
                              ? dependencies.translationAPIKeyPresenceAtStart()
                              : TranslationAPIKeyPresence::read(
                                    *dependencies.translationAPIKeyStore,
                                    *dependencies.transcriptTranslationAPIKeyProvider);
    controller_.hasSavedTranslationAPIKey_ = presence.saved;
    controller_.isUsingDevelopmentTranslationAPIKeyFallback_ = presence.fallback;
    translationAPIKey_ = presence.key;
}

void DictationTranslationRuntime::saveLiveTranslationSettings()
{
    controller_.dependencies_.liveTranslationSettingsStore->saveLiveTranslationSettings(
        LiveTranslationSettings{controller_.liveTranslationMode_});
}

void DictationTranslationRuntime::applyLiveTranslationCloudPipelineSelection()
{
    controller_.enforceTranslationCloudPipelineSelectionIfNeeded();
    if (!controller_.liveTranslationMode_.isEnabled)
        return;
    // Plain dictation must stay usable: a Deepgram choice without its key waits in memory
    // for the key (as at start), and the processing mode follows the selection in force, so
    // a cloud selection without a key never leaves dictation blocked.
    if (!controller_.processing_.canUseCloudSelection(controller_.dictationModelSelection_)) {
        controller_.processing_.deferredDictationCloudSelection_ =
            controller_.dictationModelSelection_;
        controller_.processing_.publishDictationModelSelection(
            controller_.processing_.offlineFallbackSelection());
    }
    if (!controller_.processing_.canUseCloudSelection(controller_.meetingModelSelection_)) {
        controller_.processing_.deferredMeetingCloudSelection_ = controller_.meetingModelSelection_;
        controller_.processing_.publishMeetingModelSelection(
            controller_.processing_.offlineFallbackSelection());
    }
    if (controller_.processingMode_ != DictationProcessingMode::notes) {
        const DictationProcessingMode mode =
            controller_.processing_.resolvedProcessingMode(controller_.dictationModelSelection_);
        if (mode != controller_.processingMode_)
            controller_.processing_.publishProcessingMode(mode);
    }
    controller_.clearResolvedModelUnavailableStartupFailureIfNeeded();
    controller_.refreshDictationUXStateForAvailability();
}

void DictationMenuController::setLiveTranslationEnabled(bool enabled)
{
    const LiveTranslationMode old = liveTranslationMode_;
    if (enabled == old.isEnabled)
        return;
    LiveTranslationMode mode = old;
    mode.isEnabled = enabled;
    // Turned on, translation runs the pair the window showed while it was off (the one a start
    // runs), not the plain dictation mode's languages.
    liveTranslationMode_ =
        enabled ? resolvedTranslationStartMode() : normalizedLiveTranslationMode(mode);
    emit translationStateChanged();
    translation_.applyLiveTranslationCloudPipelineSelection();
    translation_.saveLiveTranslationSettings();
    liveTranslationPreview_.handleLiveTranslationModeChange(old, liveTranslationMode_);
}

void DictationMenuController::setLiveTranslationSourceLanguage(LiveTranslationLanguage language)
{
    const LiveTranslationMode old = liveTranslationMode_;
    if (language == old.sourceLanguage)
        return;
    liveTranslationMode_.sourceLanguage = language;
    emit translationStateChanged();
    translation_.saveLiveTranslationSettings();
    liveTranslationPreview_.handleLiveTranslationModeChange(old, liveTranslationMode_);
}

void DictationMenuController::setLiveTranslationTargetLanguage(LiveTranslationLanguage language)
{
    const LiveTranslationMode old = liveTranslationMode_;
    LiveTranslationMode mode = old;
    // An enabled mode translates into English only.
    mode.targetLanguage = !old.isEnabled || language == LiveTranslationLanguage::english
                              ? language
                              : LiveTranslationLanguage::english;
    if (mode == old)
        return;
    liveTranslationMode_ = mode;
    emit translationStateChanged();
    translation_.saveLiveTranslationSettings();
    liveTranslationPreview_.handleLiveTranslationModeChange(old, liveTranslationMode_);
}

void DictationMenuController::setLiveTranslationMode(const LiveTranslationMode& requested)
{
    const LiveTranslationMode mode = normalizedLiveTranslationMode(requested);
    if (mode == liveTranslationMode_)
        return;
    const LiveTranslationMode old = liveTranslationMode_;
    liveTranslationMode_ = mode;
    emit translationStateChanged();
    translation_.applyLiveTranslationCloudPipelineSelection();
    translation_.saveLiveTranslationSettings();
    liveTranslationPreview_.handleLiveTranslationModeChange(old, liveTranslationMode_);
}

// Translation mode.

LiveTranslationMode DictationMenuController::resolvedTranslationStartMode() const
{
    // Languages the user chose are the ones a start runs, even while the translation switch
    // is off: the menu and the palette name them.
    return normalizedLiveTranslationMode(LiveTranslationMode::startMode(liveTranslationMode_));
}

bool DictationMenuController::validateLiveTranslationAvailabilityIfNeeded(
    const LiveTranslationMode& mode)
{
    if (!mode.isEnabled)
        return true;
    translation_.applyLiveTranslationCloudPipelineSelection();
    // Deepgram first: with both keys missing only its message is shown.
    const auto deepgram = providerAPIKeyPresenceByProvider_.find(CloudSTTProvider::deepgram);
    if (deepgram == providerAPIKeyPresenceByProvider_.end() || !deepgram->second) {
        handleStartupFailure(deepgramKeyRequiredForTranslationText, openSettingsTitle,
                             ReadyCheckAction::openAppSettings);
        return false;
    }
    if (!translation_.hasAvailableTranslationAPIKey()) {
        handleStartupFailure(translationKeyRequiredText, openSettingsTitle,
                             ReadyCheckAction::openAppSettings);
        return false;
    }
    return true;
}

std::optional<QString> DictationMenuController::translationUnavailableReason() const
{
    // In session mode the translation entry starts a meeting, which needs no key.
    if (recordingMode_ == DictationRecordingMode::session)
        return meetingRecordingUnavailableReason();
    const auto deepgram = providerAPIKeyPresenceByProvider_.find(CloudSTTProvider::deepgram);
    if (deepgram == providerAPIKeyPresenceByProvider_.end() || !deepgram->second)
        return deepgramKeyRequiredForTranslationText;
    if (!translation_.hasAvailableTranslationAPIKey())
        return translationKeyRequiredText;
    return std::nullopt;
}

bool DictationTranslationRuntime::prepareTranslationTrigger()
{
    const LiveTranslationMode mode = controller_.resolvedTranslationStartMode();
    // A press changes the routing of the run it starts only: it never turns the setting on
    // (which would move dictation and meetings to the cloud for good). A setting the user
    // turned on is kept normalised.
    if (controller_.liveTranslationMode_.isEnabled)
        controller_.setLiveTranslationMode(mode);
    if (!controller_.validateLiveTranslationAvailabilityIfNeeded(mode))
        return false;
    prepareLiveTranslationDictationModeIfNeeded(mode);
    return true;
}

void DictationTranslationRuntime::prepareLiveTranslationDictationModeIfNeeded(
    const LiveTranslationMode& mode)
{
    if (!mode.isEnabled) {
        restoreTranslationDictationRuntimeIfNeeded();
        return;
    }
    // The runtime saved first is the one restored.
    if (!translationDictationRuntimeSnapshot_)
        translationDictationRuntimeSnapshot_ =
            TranslationDictationRuntimeSnapshot{controller_.processingMode_,
                                                controller_.dictationModelSelection_,
                                                controller_.cloudSTTProvider_,
                                                controller_.cloudSTTModel_,
                                                controller_.processing_.providerAPIKey_,
                                                controller_.hasProviderAPIKey_};
    const auto deepgram =
        controller_.providerAPIKeyPresenceByProvider_.find(CloudSTTProvider::deepgram);
    if (deepgram == controller_.providerAPIKeyPresenceByProvider_.end() || !deepgram->second ||
        !hasAvailableTranslationAPIKey())
        return;
    // In memory only: nothing of this switch is stored.
    controller_.dictationModelSelection_ = liveTranslationPipelineSelection();
    controller_.processingMode_ = DictationProcessingMode::cloud;
    controller_.cloudSTTProvider_ = CloudSTTProvider::deepgram;
    controller_.cloudSTTModel_ = CloudSTTModel::deepgramNova3;
    // The live stream needs Deepgram's key as the capture starts, before any reload is back.
    // It is the one this program knows: the keyring may stall, and the capture starts here.
    controller_.processing_.setCachedProviderAPIKey(
        controller_.processing_.knownProviderAPIKey(CloudSTTProvider::deepgram));
    emit controller_.settingsChanged();
}

void DictationTranslationRuntime::restoreTranslationDictationRuntimeIfNeeded()
{
    if (!translationDictationRuntimeSnapshot_)
        return;
    const TranslationDictationRuntimeSnapshot snapshot = *translationDictationRuntimeSnapshot_;
    translationDictationRuntimeSnapshot_.reset();
    controller_.processingMode_ = snapshot.processingMode;
    controller_.dictationModelSelection_ = snapshot.dictationModelSelection;
    controller_.cloudSTTProvider_ = snapshot.cloudSTTProvider;
    controller_.cloudSTTModel_ = snapshot.cloudSTTModel;
    controller_.processing_.providerAPIKey_ = snapshot.providerAPIKey;
    controller_.hasProviderAPIKey_ = snapshot.hasProviderAPIKey;
    emit controller_.settingsChanged();
    emit controller_.providerAPIKeyStateChanged();
    controller_.processing_.refreshProviderAPIKeyState(controller_.cloudSTTProvider_, false);
}

void DictationMenuController::startTranslation()
{
    clearStartupFailureIfNeeded();
    revalidateAccessibilityDependentSettingsForCurrentPermission();
    if (recordingMode_ == DictationRecordingMode::session) {
        startMeetingRecording();
        return;
    }
    if (menuState_.recordingState == DictationRecordingState::recording)
        return;
    if (!translation_.prepareTranslationTrigger())
        return;
    const DictationV2StartSnapshot snapshot =
        captureDictationV2StartSnapshot(ActiveCaptureKind::translation);
    const DictationTriggerContext context =
        start_.captureDictationTriggerContext(ActiveCaptureKind::translation, snapshot);
    start_.runStartTask(ActiveCaptureKind::translation, false, snapshot, context);
}

bool DictationMenuController::isTranslationDictationRuntimeSwitched() const
{
    return translation_.translationDictationRuntimeSnapshot_.has_value();
}

} // namespace rezuror
