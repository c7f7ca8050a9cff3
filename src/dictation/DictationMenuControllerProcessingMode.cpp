// Processing mode, cloud selection and provider keys: the setters of the model settings, the
// rule that a cloud choice is usable only while its provider has a saved key, and the
// background reload of key presence.
#include "dictation/DictationMenuController.h"

#include "cloud/CloudSTTModelSettingsStoring.h"
#include "cloud/CloudSTTProviderSettingsStoring.h"
#include "cloud/ProviderAPIKeyStoring.h"
#include "cloud/ProviderConnectionTesterResolving.h"
#include "models/ModeModelSelectionSettingsStoring.h"
#include "models/NotesBackendSettingsStoring.h"
#include "storage/AnalyticsTracking.h"
#include "transcription/CloudFeatureSettingsStoring.h"
#include "transcription/ProcessingModeSettingsStoring.h"
#include "transcription/RecordingModeSettingsStoring.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace rezuror {

namespace {

// Shown both when a request for cloud mode is refused and when a reload finds that the provider of
// the cloud dictation selection has no key, so the wording has to fit either moment.
const QString addProviderKeyText =
    QStringLiteral("Add and save a provider API key to enable Cloud mode.");

// The one provider and model pair live translation runs on. The dictation and meeting setters put
// it in place of whatever was requested while live translation is on, and the enforcement step
// compares against it, so changing the pair here changes both. setCloudSTTProvider,
// setCloudSTTModel and the enforcement step name the same two values directly and must be changed
// with it.
TranscriptionModelSelection translationPipelineSelection()
{
    return TranscriptionModelSelection::cloud(CloudSTTProvider::deepgram,
                                              CloudSTTModel::deepgramNova3);
}

// False for an offline selection whatever the provider, so callers need no test of their own
// before asking whether a provider's key matters to a selection.
bool isCloudSelectionOf(const TranscriptionModelSelection& selection, CloudSTTProvider provider)
{
    return selection.isCloud() && selection.provider() == provider;
}

// What one background reload read: presence per provider, and the key of the provider it
// was started for. The key never leaves this value except into the controller's cache.

} // namespace

// Resolution rules.

DictationProcessingMode
DictationProcessingModeRuntime::resolveProcessingModeForCloud(DictationProcessingMode mode) const
{
    // Only a cloud request can be changed; offline and notes pass through. The test reads the flag
    // for the current provider, not the presence map, so the answer is right only once that flag
    // has been brought up to date: cloud with the flag false gives offline, cloud with it true
    // stays cloud.
    if (mode == DictationProcessingMode::cloud && !controller_.hasProviderAPIKey_)
        return DictationProcessingMode::offline;
    return mode;
}

// Answers from the presence map by the selection's own provider, which may differ from the current
// one. That lets a meeting selection of one provider be judged while the settings show another.
bool DictationProcessingModeRuntime::canUseCloudSelection(
    const TranscriptionModelSelection& selection) const
{
    if (selection.isOffline())
        return true;
    // The dereference relies on the offline return above. A provider missing from the map counts
    // as having no key, the same as one entered as false.
    const auto found = controller_.providerAPIKeyPresenceByProvider_.find(*selection.provider());
    return found != controller_.providerAPIKeyPresenceByProvider_.end() && found->second;
}

// Derives the mode from a selection and yields only cloud or offline. A caller that has to keep
// notes mode must test for it first, as the key reload does.
DictationProcessingMode DictationProcessingModeRuntime::resolvedProcessingMode(
    const TranscriptionModelSelection& selection) const
{
    // Offline needs its own return because canUseCloudSelection answers true for it; without this
    // line a local model would resolve to cloud mode.
    if (selection.isOffline())
        return DictationProcessingMode::offline;
    return canUseCloudSelection(selection) ? DictationProcessingMode::cloud
                                           : DictationProcessingMode::offline;
}

// Points at the local model that is active now. With no active model the selection is still
// offline but carries an empty model ID, so code that receives it must cope with an ID that names
// no model.
TranscriptionModelSelection DictationProcessingModeRuntime::offlineFallbackSelection() const
{
    return TranscriptionModelSelection::offline(
        controller_.modelDownloadState_.activeModelID.value_or(QString()));
}

// Turns a plain cloud or local choice into a full selection. The cloud side takes the controller's
// current provider and model, so those must be settled before the call, and no key is checked
// here.
TranscriptionModelSelection
DictationProcessingModeRuntime::selectionForCloudChoice(bool cloud) const
{
    return cloud ? TranscriptionModelSelection::cloud(controller_.cloudSTTProvider_,
                                                      controller_.cloudSTTModel_)
                 : offlineFallbackSelection();
}

// Publishing with persistence.

void DictationProcessingModeRuntime::publishProcessingMode(DictationProcessingMode mode)
{
    // The field is set before the store is written and the signal sent, so a slot that reads the
    // controller back sees the new mode. Nothing is compared here: a caller that wants no
    // redundant write or signal tests for a change first. The other publish methods keep the same
    // order.
    controller_.processingMode_ = mode;
    controller_.dependencies_.processingModeSettingsStore->saveProcessingMode(mode);
    emit controller_.settingsChanged();
}

void DictationProcessingModeRuntime::publishDictationModelSelection(
    const TranscriptionModelSelection& selection)
{
    controller_.dictationModelSelection_ = selection;
    controller_.dependencies_.modeModelSelectionSettingsStore->saveDictationModelSelection(
        selection);
    emit controller_.settingsChanged();
}

// Leaves the notes backend alone. The two are stored separately but must agree on cloud or
// offline, so callers publish the backend as well when it differs.
void DictationProcessingModeRuntime::publishMeetingModelSelection(
    const TranscriptionModelSelection& selection)
{
    controller_.meetingModelSelection_ = selection;
    controller_.dependencies_.modeModelSelectionSettingsStore->saveMeetingModelSelection(selection);
    emit controller_.settingsChanged();
}

void DictationProcessingModeRuntime::publishNotesTranscriptionBackend(
    NotesTranscriptionBackend backend)
{
    controller_.notesTranscriptionBackend_ = backend;
    controller_.dependencies_.notesBackendSettingsStore->saveNotesTranscriptionBackend(backend);
    emit controller_.settingsChanged();
}

void DictationProcessingModeRuntime::publishCloudSTTProvider(CloudSTTProvider provider)
{
    controller_.cloudSTTProvider_ = provider;
    controller_.dependencies_.cloudSTTProviderSettingsStore->saveCloudSTTProvider(provider);
    emit controller_.settingsChanged();
}

// The model is stored under the current provider, so when both change the provider has to be
// published first. In the other order the new model would be filed as the choice for the old
// provider.
void DictationProcessingModeRuntime::publishCloudSTTModel(CloudSTTModel model)
{
    controller_.cloudSTTModel_ = model;
    controller_.dependencies_.cloudSTTModelSettingsStore->saveCloudSTTModel(
        model, controller_.cloudSTTProvider_);
    emit controller_.settingsChanged();
}

void DictationProcessingModeRuntime::setProviderAPIKeyStatus(const ProviderAPIKeyStatus& status)
{
    // Repeating the same status sends no signal, so callers can set a status freely without making
    // the views refresh for nothing.
    if (controller_.providerAPIKeyStatus_ == status)
        return;
    controller_.providerAPIKeyStatus_ = status;
    emit controller_.providerAPIKeyStateChanged();
}

// The key itself stays in the runtime while the controller holds only the flag. The signal follows
// the flag, not the key: going from no key to a key signals once, and replacing one key by another
// signals nothing.
void DictationProcessingModeRuntime::setCachedProviderAPIKey(const std::optional<QString>& key)
{
    providerAPIKey_ = key;
    const bool present = key.has_value();
    if (controller_.hasProviderAPIKey_ != present) {
        controller_.hasProviderAPIKey_ = present;
        emit controller_.providerAPIKeyStateChanged();
    }
}

// Answers from memory alone and never reaches the keyring, so it is only as fresh as the last
// start-up read, reload, save or removal.
std::optional<QString>
DictationProcessingModeRuntime::knownProviderAPIKey(CloudSTTProvider provider) const
{
    const auto known = knownProviderAPIKeys_.find(provider);
    return known != knownProviderAPIKeys_.end() ? std::optional<QString>(known->second)
                                                : std::nullopt;
}

// No key means no entry, so the map holds only providers that have one. The presence map works
// differently and keeps an explicit false.
void DictationProcessingModeRuntime::setKnownProviderAPIKey(CloudSTTProvider provider,
                                                            const std::optional<QString>& key)
{
    if (key)
        knownProviderAPIKeys_[provider] = *key;
    else
        knownProviderAPIKeys_.erase(provider);
}

void DictationProcessingModeRuntime::setProviderAPIKeyPresence(bool present,
                                                               CloudSTTProvider provider)
{
    const auto found = controller_.providerAPIKeyPresenceByProvider_.find(provider);
    // A provider without an entry counts as changed, so its first report is stored and signalled
    // even when it is false; a second false then returns here.
    if (found != controller_.providerAPIKeyPresenceByProvider_.end() && found->second == present)
        return;
    controller_.providerAPIKeyPresenceByProvider_[provider] = present;
    emit controller_.providerAPIKeyStateChanged();
}

// Setters.

void DictationMenuController::setProcessingMode(DictationProcessingMode requested)
{
    // Recorded before the request is resolved, so the event carries the mode that was asked for,
    // even when the missing key turns it into offline or the mode does not change.
    dependencies_.analyticsTracker->capture(QStringLiteral("processing_mode_changed"),
                                            QVariantMap{{QStringLiteral("mode"),
                                                         toRawValue(requested)}});
    const DictationProcessingMode resolved = processing_.resolveProcessingModeForCloud(requested);
    // Asked for cloud but got something else means the current provider has no key. The refusal is
    // reported here, ahead of the unchanged-mode return, because a refused request made while
    // already offline would otherwise end without a word.
    if (requested == DictationProcessingMode::cloud &&
        resolved != DictationProcessingMode::cloud) {
        processing_.setProviderAPIKeyStatus(ProviderAPIKeyStatus::failure(addProviderKeyText));
        appendImmediateDictationFailureEvent(DictationEventFailureReason::missingCloudAPIKey,
                                             DictationProcessingMode::cloud, std::nullopt);
    }
    if (resolved == processingMode_)
        return;
    processing_.publishProcessingMode(resolved);
    // Notes transcribe dictation locally too; only the cloud mode picks the cloud selection.
    const TranscriptionModelSelection matching =
        processing_.selectionForCloudChoice(resolved == DictationProcessingMode::cloud);
    // The selection follows the mode. After a switch to cloud it is the current provider and
    // model, after a switch to offline the active local model; it is written only if that differs
    // from what is selected.
    if (matching != dictationModelSelection_)
        processing_.publishDictationModelSelection(matching);
    refreshDictationUXStateForAvailability();
}

void DictationMenuController::setDictationModelSelection(
    const TranscriptionModelSelection& requested)
{
    // The substitution comes before the comparison below, so while live translation is on and its
    // pair is already selected, picking another model ends as no change at all.
    const TranscriptionModelSelection selection =
        liveTranslationMode_.isEnabled ? translationPipelineSelection() : requested;
    if (selection == dictationModelSelection_)
        return;
    dependencies_.analyticsTracker->capture(
        QStringLiteral("model_changed"),
        QVariantMap{{QStringLiteral("selection_type"),
                     selection.isCloud() ? QStringLiteral("cloud") : QStringLiteral("offline")}});
    processing_.publishDictationModelSelection(selection);
    // A local choice also becomes the active model, which is where offlineFallbackSelection later
    // finds it. A cloud choice leaves the active model as it was, ready to fall back to.
    if (selection.isOffline())
        setActiveModel(selection.modelID());

    // No key test here: the reload the provider change starts brings the mode back to
    // offline when the provider has no key.
    const DictationProcessingMode mode =
        selection.isCloud() ? DictationProcessingMode::cloud : DictationProcessingMode::offline;
    if (mode != processingMode_)
        processing_.publishProcessingMode(mode);

    if (selection.isCloud()) {
        // The current provider follows the dictation selection. It is published before the model
        // because the model is stored under the current provider, and the old provider's key is
        // dropped at once so that it can't be taken for the new one's while the reload runs.
        if (*selection.provider() != cloudSTTProvider_) {
            processing_.publishCloudSTTProvider(*selection.provider());
            processing_.setCachedProviderAPIKey(std::nullopt);
            // The field already holds the new provider here. The result arrives through the event
            // loop, after this method has returned, so it is judged against the selection and mode
            // published above.
            processing_.refreshProviderAPIKeyState(cloudSTTProvider_, false);
        }
        if (*selection.model() != cloudSTTModel_)
            processing_.publishCloudSTTModel(*selection.model());
    }
    clearResolvedModelUnavailableStartupFailureIfNeeded();
    refreshDictationUXStateForAvailability();
}

void DictationMenuController::setMeetingModelSelection(const TranscriptionModelSelection& requested)
{
    const TranscriptionModelSelection selection =
        liveTranslationMode_.isEnabled ? translationPipelineSelection() : requested;
    if (selection == meetingModelSelection_)
        return;
    processing_.publishMeetingModelSelection(selection);
    // The backend is derived from the selection, which keeps the two in step. Unlike the dictation
    // setter, this one changes neither the current provider nor the processing mode.
    const NotesTranscriptionBackend backend = selection.isCloud()
                                                  ? NotesTranscriptionBackend::cloud
                                                  : NotesTranscriptionBackend::offline;
    if (backend != notesTranscriptionBackend_)
        processing_.publishNotesTranscriptionBackend(backend);
    clearResolvedModelUnavailableStartupFailureIfNeeded();
    refreshDictationUXStateForAvailability();
}

void DictationMenuController::setCloudSTTProvider(CloudSTTProvider requested)
{
    // With live translation on, any request becomes Deepgram, so if that is already current the
    // call ends at the comparison below.
    const CloudSTTProvider provider =
        liveTranslationMode_.isEnabled ? CloudSTTProvider::deepgram : requested;
    if (provider == cloudSTTProvider_)
        return;
    processing_.publishCloudSTTProvider(provider);
    // Each provider has its own stored model, so switching brings back the one kept for the new
    // provider. The provider must already be published, since this call stores the model under it.
    processing_.publishCloudSTTModel(
        liveTranslationMode_.isEnabled
            ? CloudSTTModel::deepgramNova3
            : dependencies_.cloudSTTModelSettingsStore->loadCloudSTTModel(provider));
    // The cached key belonged to the previous provider. Until the reload answers, the controller
    // reports no key for the current one, even if the presence map already knows of one.
    processing_.setCachedProviderAPIKey(std::nullopt);
    clearProviderAPIKeyStatus();
    processing_.refreshProviderAPIKeyState(provider, false);
    // Resolved from the dictation selection and the presence map, both already in memory, so there
    // is no wait for the reload started above. The selection keeps its own provider; only the mode
    // may change here.
    const DictationProcessingMode mode =
        processing_.resolvedProcessingMode(dictationModelSelection_);
    if (mode != processingMode_)
        processing_.publishProcessingMode(mode);
    refreshDictationUXStateForAvailability();
}

void DictationMenuController::setCloudSTTModel(CloudSTTModel requested)
{
    // The model is not checked against the provider: the panes only offer the provider's own.
    const CloudSTTModel model =
        liveTranslationMode_.isEnabled ? CloudSTTModel::deepgramNova3 : requested;
    if (model == cloudSTTModel_)
        return;
    processing_.publishCloudSTTModel(model);
}

void DictationMenuController::setCloudSTTEnabled(bool enabled)
{
    if (enabled == cloudSTTEnabled_)
        return;
    // The switch is only stored and announced. The mode, the selections and the keys stay as they
    // are.
    cloudSTTEnabled_ = enabled;
    dependencies_.cloudFeatureSettingsStore->saveCloudFeatureSettings({enabled});
    emit settingsChanged();
}

void DictationMenuController::setNotesTranscriptionBackend(NotesTranscriptionBackend backend)
{
    if (backend == notesTranscriptionBackend_)
        return;
    processing_.publishNotesTranscriptionBackend(backend);
    // The reverse of setMeetingModelSelection: here the backend leads and the selection follows.
    // Both go through the publish methods instead of each other's setters, so neither change sets
    // off the other again. Choosing cloud takes the current provider and model.
    const TranscriptionModelSelection selection =
        processing_.selectionForCloudChoice(backend == NotesTranscriptionBackend::cloud);
    if (selection != meetingModelSelection_)
        processing_.publishMeetingModelSelection(selection);
    refreshDictationUXStateForAvailability();
}

// Keys.

void DictationMenuController::clearProviderAPIKeyStatus()
{
    // A running test or save says so until its outcome replaces it.
    if (providerAPIKeyStatus_.kind == ProviderAPIKeyStatus::Kind::testing ||
        providerAPIKeyStatus_.kind == ProviderAPIKeyStatus::Kind::saving)
        return;
    processing_.setProviderAPIKeyStatus(ProviderAPIKeyStatus::idle());
}

// Reads either one provider's key or all of them, and names in both cases the provider the reload
// was started for. That name travels with the result, so applyProviderAPIKeyReload can tell
// whether the provider is still current.
void DictationProcessingModeRuntime::refreshProviderAPIKeyState(CloudSTTProvider provider,
                                                                bool includeAllProviders)
{
    std::vector<CloudSTTProvider> providers;
    if (includeAllProviders)
        providers.assign(allCloudSTTProviders.begin(), allCloudSTTProviders.end());
    else
        providers.push_back(provider);

    // The keyring answers over D-Bus, which may take a while (or wait for an unlock): the
    // reads run on a worker thread and only their result comes back to this one. The
    // controller waits for running reads when it goes, so the store is never used after it.
    ProviderAPIKeyStoring* store = controller_.dependencies_.providerAPIKeyStore;
    QPointer<DictationMenuController> self(&controller_);
    // Only finished reads may be dropped. The list is what waitForProviderAPIKeyReloads waits on,
    // so losing a running one would let the worker outlive the store it points to.
    std::erase_if(providerAPIKeyReloads_, [](const QFuture<void>& f) { return f.isFinished(); });
    // Everything is captured by value because the locals here are gone by the time the worker
    // runs.
    providerAPIKeyReloads_.push_back(QtConcurrent::run([self, store, providers, provider,
                                                        includeAllProviders] {
        std::map<CloudSTTProvider, std::optional<QString>> keys;
        std::map<CloudSTTProvider, std::optional<QString>> all;
        // One bulk read replaces a round trip per provider. For a single provider the map stays
        // empty, so the lookup below misses and the key is read on its own; a provider absent from
        // the bulk answer is read singly in the same way.
        if (includeAllProviders)
            all = store->loadProviderAPIKeys();
        for (const CloudSTTProvider each : providers) {
            const auto read = all.find(each);
            keys[each] = DictationMenuController::normalizedProviderAPIKey(
                read != all.end() ? read->second : store->loadProviderAPIKey(each));
        }
        // Posted to the application object, which lives on the GUI thread; `self` is only
        // looked at there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, provider, keys = std::move(keys)] {
                // The pointer turns null when the controller is destroyed, so a result still
                // queued at that time is dropped.
                if (self)
                    self->processing_.applyProviderAPIKeyReload(provider, keys);
            },
            Qt::QueuedConnection);
    }));
}

// Blocks until the work in the list is done, and that list also holds the saves and removals added
// by runKeyringWork. It has to be called while the store still exists. Results already posted are
// not handled here; they stay in the event queue.
void DictationProcessingModeRuntime::waitForProviderAPIKeyReloads()
{
    for (QFuture<void>& reload : providerAPIKeyReloads_)
        reload.waitForFinished();
    providerAPIKeyReloads_.clear();
}

void DictationProcessingModeRuntime::applyProviderAPIKeyReload(
    CloudSTTProvider provider, const std::map<CloudSTTProvider, std::optional<QString>>& keys)
{
    // Both maps are filled for every provider read before anything is decided, because the mode
    // resolution further down looks the key up in the presence map.
    for (const auto& [each, key] : keys) {
        setKnownProviderAPIKey(each, key);
        setProviderAPIKeyPresence(key.has_value(), each);
    }
    // A reload for a provider that is no longer current only updates the presence map.
    if (controller_.cloudSTTProvider_ != provider)
        return;
    const auto read = keys.find(provider);
    setCachedProviderAPIKey(read != keys.end() ? read->second : std::nullopt);
    // Cleared before the failure at the end of this method may be set; in the other order the
    // missing-key message would be wiped as soon as it appeared.
    controller_.clearProviderAPIKeyStatus();

    // Set at start-up when the stored mode was cloud, and used up by the first reload for the
    // current provider. If that reload finds a key the mode becomes cloud, otherwise offline. The
    // key flag it relies on was refreshed just above. Clearing the value makes this a one-time
    // step; later reloads resolve from the selection.
    if (deferredRequestedProcessingMode_) {
        const DictationProcessingMode mode =
            resolveProcessingModeForCloud(*deferredRequestedProcessingMode_);
        deferredRequestedProcessingMode_.reset();
        publishProcessingMode(mode);
        return;
    }
    // Notes is kept explicitly because resolvedProcessingMode can't return it, and a key reload
    // would otherwise end notes mode.
    const DictationProcessingMode target =
        controller_.processingMode_ == DictationProcessingMode::notes
            ? DictationProcessingMode::notes
            : resolvedProcessingMode(controller_.dictationModelSelection_);
    if (target != controller_.processingMode_)
        publishProcessingMode(target);
    // Tells the user why a cloud choice is running locally. For example, picking a cloud model of
    // a provider without a key publishes cloud mode at first; the reload then reports no key, the
    // target becomes offline and this message appears.
    if (isCloudSelectionOf(controller_.dictationModelSelection_, provider) &&
        target == DictationProcessingMode::offline)
        setProviderAPIKeyStatus(ProviderAPIKeyStatus::failure(addProviderKeyText));
}

void DictationMenuController::saveProviderAPIKey(const QString& key)
{
    // Taken once, at the start. The user may switch provider while the save is running, and the
    // outcome must still be credited to the provider the key was entered for.
    const CloudSTTProvider provider = cloudSTTProvider_;
    const QString trimmed = key.trimmed();
    // Input of nothing but spaces is refused here, before the status turns to saving or the
    // keyring is asked, so an already stored key is left alone.
    if (trimmed.isEmpty()) {
        processing_.setProviderAPIKeyStatus(
            ProviderAPIKeyStatus::failure(QStringLiteral("Enter an API key before saving.")));
        return;
    }
    // The keyring answers over D-Bus, and a stalled one may take many seconds to fail: the
    // save and its read-back run on a worker thread while the window says the save is under
    // way, and only the outcome comes back to this one. The controller waits for running
    // keyring work when it goes, so the store is never used after it.
    processing_.setProviderAPIKeyStatus(ProviderAPIKeyStatus::saving());
    ProviderAPIKeyStoring* store = dependencies_.providerAPIKeyStore;
    QPointer<DictationMenuController> self(this);
    processing_.runKeyringWork([self, store, provider, trimmed] {
        const auto saved = store->saveProviderAPIKey(trimmed, provider);
        // A save counts once the key reads back unchanged.
        const std::optional<QString> readBack =
            saved ? normalizedProviderAPIKey(store->loadProviderAPIKey(provider)) : std::nullopt;
        // Set only when the save call itself failed. A save that reported success but reads back
        // differently arrives with no failure, and the mismatch alone marks it as lost.
        const std::optional<platform::KeyringError> failure =
            saved ? std::nullopt : std::optional<platform::KeyringError>(saved.error());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, provider, trimmed, readBack, failure] {
                if (self)
                    self->processing_.applyProviderAPIKeySave(provider, trimmed, readBack, failure);
            },
            Qt::QueuedConnection);
    });
}

// Runs saves and removals one after another in the order they were asked for, each starting when
// the previous one has finished. A save followed quickly by a removal therefore ends with the key
// removed, not with whichever worker was last.
void DictationProcessingModeRuntime::runKeyringWork(std::function<void()> work)
{
    std::erase_if(providerAPIKeyReloads_, [](const QFuture<void>& f) { return f.isFinished(); });
    // A finished (or never started) future would cancel a continuation: the work then starts
    // by itself.
    lastKeyringWork_ = lastKeyringWork_.isFinished()
                           ? QtConcurrent::run(std::move(work))
                           : lastKeyringWork_.then(QtFuture::Launch::Async, std::move(work));
    // Listed with the reloads so that the controller's wait covers this work too.
    providerAPIKeyReloads_.push_back(lastKeyringWork_);
}

void DictationProcessingModeRuntime::applyProviderAPIKeySave(
    CloudSTTProvider provider, const QString& key, const std::optional<QString>& readBack,
    const std::optional<platform::KeyringError>& failure)
{
    DictationMenuController& controller = controller_;
    // The cached key and its flag describe only the current provider, so they are touched only if
    // that is still the one saved for. The two maps are per provider and are updated either way.
    const bool current = controller.cloudSTTProvider_ == provider;
    // An empty read-back is unequal to any key, so this one test covers a failed save, a missing
    // item and an altered one. Input with spaces around it was trimmed before saving, so it is the
    // trimmed text that has to come back.
    if (readBack != key) {
        if (current)
            setCachedProviderAPIKey(std::nullopt);
        setKnownProviderAPIKey(provider, std::nullopt);
        setProviderAPIKeyPresence(false, provider);
        // A keyring that did not answer is named as the reason: the user can do something
        // about it, and it is no lost key.
        QString message = QStringLiteral("API key could not be saved to the keyring.");
        if (failure && failure->kind == platform::KeyringError::Kind::notResponding)
            message += QLatin1Char(' ') + failure->description();
        setProviderAPIKeyStatus(ProviderAPIKeyStatus::failure(message));
        controller.refreshDictationUXStateForAvailability();
        return;
    }
    if (current)
        setCachedProviderAPIKey(readBack);
    setKnownProviderAPIKey(provider, readBack);
    setProviderAPIKeyPresence(true, provider);
    setProviderAPIKeyStatus(
        ProviderAPIKeyStatus::success(QStringLiteral("API key saved locally in the keyring.")));
    // Live translation can be on without a Deepgram key. Now that there is one, the provider,
    // model and selections are brought back to its pair before the deferred choices are looked at.
    if (controller.liveTranslationMode_.isEnabled && provider == CloudSTTProvider::deepgram)
        controller.enforceTranslationCloudPipelineSelectionIfNeeded();
    // Needs the presence set above, or it would find no key and restore nothing. The mode is
    // resolved after it because the restored selection decides the result: a deferred cloud choice
    // comes back, its provider now has a key, and the mode turns from offline to cloud.
    restoreDeferredCloudSelectionsIfPossible(provider);
    const DictationProcessingMode mode = resolvedProcessingMode(controller.dictationModelSelection_);
    if (mode != controller.processingMode_)
        publishProcessingMode(mode);
    controller.clearResolvedModelUnavailableStartupFailureIfNeeded();
    controller.refreshDictationUXStateForAvailability();
}

void DictationProcessingModeRuntime::restoreDeferredCloudSelectionsIfPossible(
    CloudSTTProvider provider)
{
    // The selection is built only to ask about the provider. The model plays no part in the
    // answer, so the provider's first one will do, which requires that its list is not empty.
    const bool hasKey = canUseCloudSelection(TranscriptionModelSelection::cloud(
        provider, modelsForProvider(provider).front()));
    if (!hasKey)
        return;
    // Published before the reset because the call receives a reference into the optional;
    // resetting first would leave it pointing at a destroyed value. A choice deferred for another
    // provider stays waiting for that provider's key.
    if (deferredDictationCloudSelection_ &&
        isCloudSelectionOf(*deferredDictationCloudSelection_, provider)) {
        publishDictationModelSelection(*deferredDictationCloudSelection_);
        deferredDictationCloudSelection_.reset();
    }
    if (deferredMeetingCloudSelection_ &&
        isCloudSelectionOf(*deferredMeetingCloudSelection_, provider)) {
        publishMeetingModelSelection(*deferredMeetingCloudSelection_);
        deferredMeetingCloudSelection_.reset();
        // The backend was set to offline at start-up along with the fallback selection, so it has
        // to return to cloud together with the meeting selection.
        publishNotesTranscriptionBackend(NotesTranscriptionBackend::cloud);
    }
}

void DictationMenuController::removeProviderAPIKey()
{
    const CloudSTTProvider provider = cloudSTTProvider_;
    // The key is gone from this program at once; the keyring item goes on the keyring's
    // worker, since a stalled keyring would hold the window, and the status follows it.
    ProviderAPIKeyStoring* store = dependencies_.providerAPIKeyStore;
    QPointer<DictationMenuController> self(this);
    // The success status is posted through the event loop, so it can't arrive before the in-memory
    // changes below are complete, however fast the keyring is.
    processing_.runKeyringWork([self, store, provider] {
        store->removeProviderAPIKey(provider);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self)
                    self->processing_.setProviderAPIKeyStatus(ProviderAPIKeyStatus::success(
                        QStringLiteral("API key removed. Cloud mode disabled.")));
            },
            Qt::QueuedConnection);
    });
    processing_.setCachedProviderAPIKey(std::nullopt);
    processing_.setKnownProviderAPIKey(provider, std::nullopt);
    processing_.setProviderAPIKeyPresence(false, provider);
    if (processingMode_ == DictationProcessingMode::cloud)
        processing_.publishProcessingMode(DictationProcessingMode::offline);
    // Only selections of the removed provider fall back to the active local model; a selection
    // that uses another provider keeps its choice. For meetings the backend changes with the
    // selection so that the two still agree.
    if (isCloudSelectionOf(dictationModelSelection_, provider))
        processing_.publishDictationModelSelection(processing_.offlineFallbackSelection());
    if (isCloudSelectionOf(meetingModelSelection_, provider)) {
        processing_.publishMeetingModelSelection(processing_.offlineFallbackSelection());
        processing_.publishNotesTranscriptionBackend(NotesTranscriptionBackend::offline);
    }
    // The cloud choice is gone until the user makes it again: nothing is deferred.
    refreshDictationUXStateForAvailability();
}

void DictationMenuController::testProviderAPIKeyConnection(const QString& key)
{
    std::optional<QString> candidate = normalizedProviderAPIKey(key);
    // With nothing usable in the field, the cached key of the current provider is tested instead,
    // so a saved key can be checked without typing it again. The test changes only the status: it
    // neither saves the candidate nor touches the key flags.
    if (!candidate)
        candidate = processing_.providerAPIKey_;
    if (!candidate) {
        processing_.setProviderAPIKeyStatus(
            ProviderAPIKeyStatus::failure(QStringLiteral("Enter an API key before testing.")));
        return;
    }
    if (!dependencies_.providerConnectionTesterResolver) {
        // A build without the providers' key checks says so instead of pretending to test.
        processing_.setProviderAPIKeyStatus(ProviderAPIKeyStatus::failure(
            QStringLiteral("Connection tests are not available in this build.")));
        return;
    }
    processing_.setProviderAPIKeyStatus(ProviderAPIKeyStatus::testing());
    // A second test meanwhile is not refused; whichever finishes last sets the status.
    QPointer<DictationMenuController> self(this);
    dependencies_.providerConnectionTesterResolver->tester(cloudSTTProvider_)
        .testConnection(*candidate, [self](ProviderConnectionTestResult result) {
            if (!self)
                return;
            if (result.isSuccess) {
                self->processing_.setProviderAPIKeyStatus(
                    ProviderAPIKeyStatus::success(result.message));
                return;
            }
            // The failure reason is optional and is checked before its kind is read. Only rejected
            // credentials get the fixed text; other failures show the tester's own message.
            const bool invalidCredentials =
                result.failureReason &&
                result.failureReason->kind ==
                    ProviderConnectionFailureReason::Kind::invalidCredentials;
            self->processing_.setProviderAPIKeyStatus(ProviderAPIKeyStatus::failure(
                invalidCredentials ? QStringLiteral("Provider API key invalid — check settings.")
                                   : result.message));
        });
}

// Each value is written only if it differs, so repeated calls cost nothing once the pair is in
// place. The provider goes before the model because the model is stored under the current
// provider. The processing mode and the notes backend are left for the callers to resolve.
void DictationMenuController::enforceTranslationCloudPipelineSelectionIfNeeded()
{
    if (!liveTranslationMode_.isEnabled)
        return;
    if (cloudSTTProvider_ != CloudSTTProvider::deepgram) {
        processing_.publishCloudSTTProvider(CloudSTTProvider::deepgram);
        processing_.setCachedProviderAPIKey(std::nullopt);
        processing_.refreshProviderAPIKeyState(CloudSTTProvider::deepgram, false);
    }
    if (cloudSTTModel_ != CloudSTTModel::deepgramNova3)
        processing_.publishCloudSTTModel(CloudSTTModel::deepgramNova3);
    // Persisted on purpose: turning live translation off later leaves these as they are.
    if (dictationModelSelection_ != translationPipelineSelection())
        processing_.publishDictationModelSelection(translationPipelineSelection());
    if (meetingModelSelection_ != translationPipelineSelection())
        processing_.publishMeetingModelSelection(translationPipelineSelection());
}

void DictationMenuController::setRecordingMode(DictationRecordingMode mode)
{
    // A running capture keeps the mode it was started in: its stop must end the kind that is
    // recording, and the views read the unchanged mode back.
    if (menuState_.recordingState == DictationRecordingState::recording && mode != recordingMode_) {
        // Nothing has changed, but the signal makes a view that already shows the requested mode
        // read the real one again.
        emit settingsChanged();
        return;
    }
    if (mode == DictationRecordingMode::session) {
        // A session lasts only while its recording runs, so it is never stored.
        if (menuState_.recordingState == DictationRecordingState::recording)
            return;
        // Set in memory and announced without a save or an analytics event, so the stored mode
        // remains the last one chosen that was not a session.
        recordingMode_ = mode;
        refreshDictationUXStateForAvailability();
        emit settingsChanged();
        return;
    }
    dependencies_.analyticsTracker->capture(
        QStringLiteral("recording_mode_changed"),
        QVariantMap{{QStringLiteral("mode"), toRawValue(mode)}});
    recordingMode_ = mode;
    dependencies_.recordingModeSettingsStore->saveRecordingMode(mode);
    refreshDictationUXStateForAvailability();
    emit settingsChanged();
}

// Start-up.

void DictationProcessingModeRuntime::resolveProcessingModeAtStart()
{
    // The fields are filled directly, without the publish methods, so loading neither signals nor
    // writes the same values back. The provider comes first because the model is looked up by it.
    controller_.cloudSTTProvider_ =
        controller_.dependencies_.cloudSTTProviderSettingsStore->loadCloudSTTProvider();
    controller_.cloudSTTModel_ =
        controller_.dependencies_.cloudSTTModelSettingsStore->loadCloudSTTModel(
            controller_.cloudSTTProvider_);
    controller_.cloudSTTEnabled_ =
        controller_.dependencies_.cloudFeatureSettingsStore->loadCloudFeatureSettings()
            .cloudSTTEnabled;
    controller_.notesTranscriptionBackend_ =
        controller_.dependencies_.notesBackendSettingsStore->loadNotesTranscriptionBackend();

    // Presence is read once here, on this thread, so that the first screen is right; the
    // background reload below confirms it. All keys come in one read of the keyring, which
    // the composition may have begun already: each round trip to it is time before the main
    // window.
    const auto keys = controller_.dependencies_.providerAPIKeysAtStart
                          ? controller_.dependencies_.providerAPIKeysAtStart()
                          : controller_.dependencies_.providerAPIKeyStore->loadProviderAPIKeys();
    // Every provider gets a presence entry, including those without a key. A later reload that
    // finds the same state then meets an equal entry and sends no signal.
    for (const CloudSTTProvider provider : allCloudSTTProviders) {
        const auto stored = keys.find(provider);
        const auto key = DictationMenuController::normalizedProviderAPIKey(
            stored != keys.end() ? stored->second : std::nullopt);
        controller_.providerAPIKeyPresenceByProvider_[provider] = key.has_value();
        setKnownProviderAPIKey(provider, key);
        // The flag for the current provider has to be set before the stored mode is resolved
        // below, which would otherwise turn cloud into offline even with a key present.
        if (provider == controller_.cloudSTTProvider_) {
            providerAPIKey_ = key;
            controller_.hasProviderAPIKey_ = key.has_value();
        }
    }

    const DictationProcessingMode stored =
        controller_.dependencies_.processingModeSettingsStore->loadProcessingMode();
    // Notes are a meeting feature now; dictation that was left in notes mode runs offline.
    const DictationProcessingMode requested =
        stored == DictationProcessingMode::notes ? DictationProcessingMode::offline : stored;
    // Remembered even if a key was found, so the first background reload settles the request with
    // what it reads. The wish lives only in memory, since a missing key makes the store say
    // offline.
    if (requested == DictationProcessingMode::cloud)
        deferredRequestedProcessingMode_ = DictationProcessingMode::cloud;
    controller_.processingMode_ = resolveProcessingModeForCloud(requested);
    // Compared with what was stored, not with the request, so that a stored notes mode, which
    // becomes offline above, is also corrected in the store.
    if (controller_.processingMode_ != stored)
        controller_.dependencies_.processingModeSettingsStore->saveProcessingMode(
            controller_.processingMode_);
}

// Must run after resolveProcessingModeAtStart, because it builds on the mode, provider, backend
// and key presence set there. The active model has to be known too, as the fallback selections are
// made from it.
void DictationProcessingModeRuntime::resolveModelSelectionsAtStart()
{
    // Comes before the selections are loaded: with live translation on it writes its pair to the
    // store, and the loads below then read that pair instead of an older choice.
    controller_.enforceTranslationCloudPipelineSelectionIfNeeded();
    refreshProviderAPIKeyState(controller_.cloudSTTProvider_, true);

    ModeModelSelectionSettingsStoring& store =
        *controller_.dependencies_.modeModelSelectionSettingsStore;
    // A stored selection wins over the mode. Only when there is none is one derived from the mode
    // and saved, so the next start finds it.
    if (auto stored = store.loadDictationModelSelection()) {
        controller_.dictationModelSelection_ = *stored;
    } else {
        controller_.dictationModelSelection_ =
            selectionForCloudChoice(controller_.processingMode_ == DictationProcessingMode::cloud);
        store.saveDictationModelSelection(controller_.dictationModelSelection_);
    }
    if (auto stored = store.loadMeetingModelSelection()) {
        controller_.meetingModelSelection_ = *stored;
    } else {
        controller_.meetingModelSelection_ = selectionForCloudChoice(
            controller_.notesTranscriptionBackend_ == NotesTranscriptionBackend::cloud);
        store.saveMeetingModelSelection(controller_.meetingModelSelection_);
    }

    // A cloud choice without a key waits in memory for the key; what is stored meanwhile is
    // the local fallback, so quitting before the key is saved leaves dictation offline.
    if (!canUseCloudSelection(controller_.dictationModelSelection_)) {
        deferredDictationCloudSelection_ = controller_.dictationModelSelection_;
        controller_.dictationModelSelection_ = offlineFallbackSelection();
        store.saveDictationModelSelection(controller_.dictationModelSelection_);
    }
    if (!canUseCloudSelection(controller_.meetingModelSelection_)) {
        deferredMeetingCloudSelection_ = controller_.meetingModelSelection_;
        controller_.meetingModelSelection_ = offlineFallbackSelection();
        store.saveMeetingModelSelection(controller_.meetingModelSelection_);
    }

    // The selection now leads and the stored mode is corrected to match. For example, a stored
    // offline mode with a cloud selection whose provider has a key becomes cloud, and a selection
    // that just fell back to local gives offline.
    const DictationProcessingMode mode =
        resolvedProcessingMode(controller_.dictationModelSelection_);
    if (mode != controller_.processingMode_) {
        controller_.processingMode_ = mode;
        controller_.dependencies_.processingModeSettingsStore->saveProcessingMode(mode);
    }
    if (controller_.dictationModelSelection_.isCloud() &&
        controller_.processingMode_ != DictationProcessingMode::cloud) {
        controller_.dictationModelSelection_ = offlineFallbackSelection();
        store.saveDictationModelSelection(controller_.dictationModelSelection_);
    }
    // Derived last, after the meeting selection may have fallen back to local, so that the backend
    // describes the selection actually in use.
    const NotesTranscriptionBackend backend = controller_.meetingModelSelection_.isCloud()
                                                  ? NotesTranscriptionBackend::cloud
                                                  : NotesTranscriptionBackend::offline;
    if (backend != controller_.notesTranscriptionBackend_) {
        controller_.notesTranscriptionBackend_ = backend;
        controller_.dependencies_.notesBackendSettingsStore->saveNotesTranscriptionBackend(backend);
    }
}

} // namespace rezuror
