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

bool DictationMenuController::hasAvailableTranslationAPIKey() const
{
    return hasSavedTranslationAPIKey_ || isUsingDevelopmentTranslationAPIKeyFallback_;
}

void DictationMenuController::setTranslationAPIKeyStatus(const ProviderAPIKeyStatus& status)
{
    if (translationAPIKeyStatus_ == status)
        return;
    translationAPIKeyStatus_ = status;
    emit translationStateChanged();
}

void DictationMenuController::loadTranslationAPIKeyState()
{
    const auto presence = TranslationAPIKeyPresence::read(
        *dependencies_.translationAPIKeyStore, *dependencies_.transcriptTranslationAPIKeyProvider);
    if (presence.saved == hasSavedTranslationAPIKey_ &&
        presence.fallback == isUsingDevelopmentTranslationAPIKeyFallback_)
        return;
    hasSavedTranslationAPIKey_ = presence.saved;
    isUsingDevelopmentTranslationAPIKeyFallback_ = presence.fallback;
    emit translationStateChanged();
}

void DictationMenuController::refreshTranslationAPIKeyState()
{
    loadTranslationAPIKeyState();
    clearTranslationAPIKeyStatus();
}

void DictationMenuController::clearTranslationAPIKeyStatus()
{
    if (translationAPIKeyStatus_.kind == ProviderAPIKeyStatus::Kind::testing)
        return;
    setTranslationAPIKeyStatus(ProviderAPIKeyStatus::idle());
}

void DictationMenuController::saveTranslationAPIKey(const QString& key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        setTranslationAPIKeyStatus(ProviderAPIKeyStatus::failure(
            QStringLiteral("Enter a Google Translation API key before saving.")));
        return;
    }
    dependencies_.translationAPIKeyStore->saveTranslationAPIKey(trimmed);
    refreshTranslationAPIKeyState();
    // The keyring reports no errors here: a save counts once the key reads back unchanged.
    const bool saved = dependencies_.translationAPIKeyStore->loadTranslationAPIKey() == trimmed;
    setTranslationAPIKeyStatus(
        saved ? ProviderAPIKeyStatus::success(
                    QStringLiteral("Google Translation API key saved locally in the keyring."))
              : ProviderAPIKeyStatus::failure(QStringLiteral(
                    "Google Translation API key could not be saved to the keyring.")));
}

void DictationMenuController::removeTranslationAPIKey()
{
    dependencies_.translationAPIKeyStore->removeTranslationAPIKey();
    refreshTranslationAPIKeyState();
    setTranslationAPIKeyStatus(
        ProviderAPIKeyStatus::success(QStringLiteral("Google Translation API key removed.")));
}

void DictationMenuController::testTranslationAPIKeyConnection(const QString& key)
{
    // A blank field tests the saved key, never a development fallback.
    std::optional<QString> candidate = normalizedProviderAPIKey(key);
    if (!candidate)
        candidate = dependencies_.translationAPIKeyStore->loadTranslationAPIKey();
    if (!candidate) {
        setTranslationAPIKeyStatus(ProviderAPIKeyStatus::failure(
            QStringLiteral("Enter a Google Translation API key before testing.")));
        return;
    }
    setTranslationAPIKeyStatus(ProviderAPIKeyStatus::testing());
    // A second test meanwhile is not refused; whichever finishes last sets the status.
    QPointer<DictationMenuController> self(this);
    dependencies_.liveTranslationPreviewTranslator->translateInBackground(
        QStringLiteral("hello"), *candidate, QStringLiteral("en"), LiveTranslationLanguage::korean,
        this, [self](const TranscriptTranslationResult& result) {
            if (!self)
                return;
            self->setTranslationAPIKeyStatus(
                result ? ProviderAPIKeyStatus::success(QStringLiteral(
                             "Connection successful. Google Translation API key is valid."))
                       : ProviderAPIKeyStatus::failure(
                             QStringLiteral("Google Translation API key test failed. ") +
                             translationFailureDescription(result.error())));
        });
}

// The live-translation setting.

void DictationMenuController::loadLiveTranslationSettingsAtStart()
{
    liveTranslationMode_ = normalizedLiveTranslationMode(
        dependencies_.liveTranslationSettingsStore->loadLiveTranslationSettings().mode);
    // The keyring's round trips are time before the main window: the composition may have
    // begun this read already.
    const auto presence = dependencies_.translationAPIKeyPresenceAtStart
                              ? dependencies_.translationAPIKeyPresenceAtStart()
                              : TranslationAPIKeyPresence::read(
                                    *dependencies_.translationAPIKeyStore,
                                    *dependencies_.transcriptTranslationAPIKeyProvider);
    hasSavedTranslationAPIKey_ = presence.saved;
    isUsingDevelopmentTranslationAPIKeyFallback_ = presence.fallback;
}

void DictationMenuController::saveLiveTranslationSettings()
{
    dependencies_.liveTranslationSettingsStore->saveLiveTranslationSettings(
        LiveTranslationSettings{liveTranslationMode_});
}

void DictationMenuController::applyLiveTranslationCloudPipelineSelection()
{
    enforceTranslationCloudPipelineSelectionIfNeeded();
    if (!liveTranslationMode_.isEnabled)
        return;
    // Plain dictation must stay usable: a Deepgram choice without its key waits in memory
    // for the key (as at start), and the processing mode follows the selection in force, so
    // a cloud selection without a key never leaves dictation blocked.
    if (!canUseCloudSelection(dictationModelSelection_)) {
        deferredDictationCloudSelection_ = dictationModelSelection_;
        publishDictationModelSelection(offlineFallbackSelection());
    }
    if (!canUseCloudSelection(meetingModelSelection_)) {
        deferredMeetingCloudSelection_ = meetingModelSelection_;
        publishMeetingModelSelection(offlineFallbackSelection());
    }
    if (processingMode_ != DictationProcessingMode::notes) {
        const DictationProcessingMode mode = resolvedProcessingMode(dictationModelSelection_);
        if (mode != processingMode_)
            publishProcessingMode(mode);
    }
    clearResolvedModelUnavailableStartupFailureIfNeeded();
    refreshDictationUXStateForAvailability();
}

void DictationMenuController::setLiveTranslationEnabled(bool enabled)
{
    const LiveTranslationMode old = liveTranslationMode_;
    if (enabled == old.isEnabled)
        return;
    LiveTranslationMode mode = old;
    mode.isEnabled = enabled;
    liveTranslationMode_ = normalizedLiveTranslationMode(mode);
    emit translationStateChanged();
    applyLiveTranslationCloudPipelineSelection();
    saveLiveTranslationSettings();
    liveTranslationPreview_.handleLiveTranslationModeChange(old, liveTranslationMode_);
}

void DictationMenuController::setLiveTranslationSourceLanguage(LiveTranslationLanguage language)
{
    const LiveTranslationMode old = liveTranslationMode_;
    if (language == old.sourceLanguage)
        return;
    liveTranslationMode_.sourceLanguage = language;
    emit translationStateChanged();
    saveLiveTranslationSettings();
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
    saveLiveTranslationSettings();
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
    applyLiveTranslationCloudPipelineSelection();
    saveLiveTranslationSettings();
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
    applyLiveTranslationCloudPipelineSelection();
    // Deepgram first: with both keys missing only its message is shown.
    const auto deepgram = providerAPIKeyPresenceByProvider_.find(CloudSTTProvider::deepgram);
    if (deepgram == providerAPIKeyPresenceByProvider_.end() || !deepgram->second) {
        handleStartupFailure(deepgramKeyRequiredForTranslationText, openSettingsTitle,
                             ReadyCheckAction::openAppSettings);
        return false;
    }
    if (!hasAvailableTranslationAPIKey()) {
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
    if (!hasAvailableTranslationAPIKey())
        return translationKeyRequiredText;
    return std::nullopt;
}

bool DictationMenuController::prepareTranslationTrigger()
{
    const LiveTranslationMode mode = resolvedTranslationStartMode();
    // A press changes the routing of the run it starts only: it never turns the setting on
    // (which would move dictation and meetings to the cloud for good). A setting the user
    // turned on is kept normalised.
    if (liveTranslationMode_.isEnabled)
        setLiveTranslationMode(mode);
    if (!validateLiveTranslationAvailabilityIfNeeded(mode))
        return false;
    prepareLiveTranslationDictationModeIfNeeded(mode);
    return true;
}

void DictationMenuController::prepareLiveTranslationDictationModeIfNeeded(
    const LiveTranslationMode& mode)
{
    if (!mode.isEnabled) {
        restoreTranslationDictationRuntimeIfNeeded();
        return;
    }
    // The runtime saved first is the one restored.
    if (!translationDictationRuntimeSnapshot_)
        translationDictationRuntimeSnapshot_ = TranslationDictationRuntimeSnapshot{
            processingMode_, dictationModelSelection_, cloudSTTProvider_,
            cloudSTTModel_,  providerAPIKey_,          hasProviderAPIKey_};
    const auto deepgram = providerAPIKeyPresenceByProvider_.find(CloudSTTProvider::deepgram);
    if (deepgram == providerAPIKeyPresenceByProvider_.end() || !deepgram->second ||
        !hasAvailableTranslationAPIKey())
        return;
    // In memory only: nothing of this switch is stored.
    dictationModelSelection_ = liveTranslationPipelineSelection();
    processingMode_ = DictationProcessingMode::cloud;
    cloudSTTProvider_ = CloudSTTProvider::deepgram;
    cloudSTTModel_ = CloudSTTModel::deepgramNova3;
    // The live stream needs Deepgram's key as the capture starts, before any reload is back.
    setCachedProviderAPIKey(normalizedProviderAPIKey(
        dependencies_.providerAPIKeyStore->loadProviderAPIKey(CloudSTTProvider::deepgram)));
    emit settingsChanged();
}

void DictationMenuController::restoreTranslationDictationRuntimeIfNeeded()
{
    if (!translationDictationRuntimeSnapshot_)
        return;
    const TranslationDictationRuntimeSnapshot snapshot = *translationDictationRuntimeSnapshot_;
    translationDictationRuntimeSnapshot_.reset();
    processingMode_ = snapshot.processingMode;
    dictationModelSelection_ = snapshot.dictationModelSelection;
    cloudSTTProvider_ = snapshot.cloudSTTProvider;
    cloudSTTModel_ = snapshot.cloudSTTModel;
    providerAPIKey_ = snapshot.providerAPIKey;
    hasProviderAPIKey_ = snapshot.hasProviderAPIKey;
    emit settingsChanged();
    emit providerAPIKeyStateChanged();
    refreshProviderAPIKeyState(cloudSTTProvider_, false);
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
    if (!prepareTranslationTrigger())
        return;
    const DictationV2StartSnapshot snapshot =
        captureDictationV2StartSnapshot(ActiveCaptureKind::translation);
    const DictationTriggerContext context =
        captureDictationTriggerContext(ActiveCaptureKind::translation, snapshot);
    runStartTask(ActiveCaptureKind::translation, false, snapshot, context);
}

} // namespace rezuror
