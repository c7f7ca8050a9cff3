// The local model side of the controller: model health, the active model and its warm-up,
// whether the next recording is blocked without a model, the labels of the model picker and
// the resource status lines (battery, inference backend, memory).
#include "dictation/DictationMenuController.h"

#include "delivery/AppContextAtSpiReading.h"
#include "delivery/GraphemeClusters.h"
#include "models/ActiveModelStoring.h"
#include "models/DownloadedModelStoring.h"
#include "models/ModelWarmUpManaging.h"
#include "models/ModelWarmUpSettingsStoring.h"
#include "transcription/InferenceBackendProviding.h"
#include "transcription/MemoryFootprintProviding.h"
#include "transcription/PowerSourceProviding.h"

#include <QPointer>

#include <algorithm>

namespace rezuror {

namespace {

// In binary units this is 104,857,600 bytes. The guardrail compares with "greater than", so
// exactly this amount raises no warning.
constexpr std::uint64_t idleMemoryLimitBytes = 100ull * 1024 * 1024;
// The ull suffix makes the product 64 bits wide: 3,221,225,472 does not fit a 32-bit int.
constexpr std::uint64_t transcriptionPeakMemoryLimitBytes = 3ull * 1024 * 1024 * 1024;

QString cloudModelDescription(CloudSTTModel model)
{
    switch (model) {
    case CloudSTTModel::deepgramNova3:
        return QStringLiteral("Deepgram's latest general-purpose model.");
    case CloudSTTModel::deepgramNova2:
        return QStringLiteral("Deepgram's cost-efficient general-purpose model.");
    case CloudSTTModel::openAIGPT4oTranscribe:
        return QStringLiteral("OpenAI transcription model focused on quality.");
    case CloudSTTModel::openAIMiniTranscribe:
        return QStringLiteral("OpenAI transcription model optimized for speed and cost.");
    case CloudSTTModel::assemblyAIUniversal:
        return QStringLiteral("AssemblyAI universal model with optional custom prompts.");
    case CloudSTTModel::groqWhisperLargeV3Turbo:
        return QStringLiteral("Whisper Large V3 Turbo served by Groq for fast inference.");
    }
    // Reached only by a value outside the listed models. The switch has no default branch, so a
    // compiler that checks enum switches can point out a newly added model.
    return {};
}

// Only for cloud selections: the model and the provider are dereferenced without a check, so
// callers test isCloud first.
QString cloudSelectionName(const TranscriptionModelSelection& selection)
{
    return displayName(*selection.model()) + QStringLiteral(" - ") +
           displayName(*selection.provider());
}

} // namespace

// Health and the active model.

std::map<QString, DownloadedModelHealth>
DictationLocalModelRuntime::resolveDownloadedModelHealthByID(
    const std::vector<DownloadedModelRecord>& records) const
{
    std::map<QString, DownloadedModelHealth> healthByID;
    // If two records share a model id, emplace keeps the health of the first and ignores the later
    // one.
    for (const DownloadedModelRecord& record : records)
        healthByID.emplace(
            record.modelID,
            downloadedModelHealth(record, *controller_.dependencies_.downloadedModelStore,
                                  *controller_.dependencies_.modelAvailabilityChecker));
    return healthByID;
}

// The persisted model is kept only if it is both downloaded and in the catalogue. Otherwise the
// first downloaded model in catalogue order is taken: with the catalogue A, B, C and the downloads
// B and C, a persisted A gives B. With nothing downloaded there is no active model.
std::optional<QString> DictationMenuController::resolveInitialActiveModelID(
    const std::vector<DictationModelOption>& availableModels,
    const std::set<QString>& downloadedModelIDs, const std::optional<QString>& persistedActiveModelID)
{
    const auto inCatalogue = [&](const QString& id) {
        return std::ranges::any_of(availableModels,
                                   [&](const DictationModelOption& option) { return option.id == id; });
    };
    if (persistedActiveModelID && downloadedModelIDs.contains(*persistedActiveModelID) &&
        inCatalogue(*persistedActiveModelID))
        return persistedActiveModelID;
    for (const DictationModelOption& option : availableModels)
        if (downloadedModelIDs.contains(option.id))
            return option.id;
    return std::nullopt;
}

// Sets, saves and announces the active model in one step, so that the state, the store and the
// views agree. The absence of a model is saved too, and a deleted model does not come back as the
// active one at the next start.
void DictationLocalModelRuntime::publishActiveModelID(const std::optional<QString>& modelID)
{
    controller_.modelDownloadState_.activeModelID = modelID;
    controller_.dependencies_.activeModelStore->saveActiveModelID(modelID);
    emit controller_.modelStateChanged();
}

// Settles the active model after the set of usable models may have changed. It tries the current
// one, then the preferred one, then the first downloaded one, and otherwise leaves none active.
void DictationLocalModelRuntime::refreshActiveModelSelection(
    const std::optional<QString>& preferredModelID)
{
    const std::optional<QString> previous = controller_.modelDownloadState_.activeModelID;
    // The current model wins over the preferred one: a new download becomes active only
    // when nothing usable was active.
    std::optional<QString> next;
    if (previous && controller_.modelDownloadState_.isModelSelectable(*previous))
        next = previous;
    else if (preferredModelID &&
             controller_.modelDownloadState_.isModelSelectable(*preferredModelID))
        next = preferredModelID;
    else if (const auto downloaded = controller_.modelDownloadState_.downloadedModels();
             !downloaded.empty())
        next = downloaded.front().id;
    publishActiveModelID(next);

    // If the model stayed the same its warm-up is left alone; only the battery warning is worked
    // out again, as it also depends on the power source and the catalogue.
    if (previous && previous == next) {
        controller_.refreshModelBatteryImpactWarning();
        return;
    }
    // From here on the model has changed or there was none before. The old one gives up its
    // memory, but the new one is not loaded here.
    if (previous)
        unloadModelFromWarmUpIfNeeded(*previous);
    if (!next)
        clearWarmedModel();
    controller_.refreshModelBatteryImpactWarning();
}

void DictationMenuController::setActiveModel(const QString& modelID)
{
    // A model that cannot be selected is refused before anything changes, so the earlier choice
    // stays in force.
    if (!modelDownloadState_.isModelSelectable(modelID))
        return;
    // Choosing the active model again still repairs a selection that names another, deleted
    // or damaged, model: otherwise nothing could unblock dictation.
    const auto namesUsableModel = [this](const TranscriptionModelSelection& selection) {
        const auto named = offlineModelID(selection);
        return !selection.isOffline() || (named && modelDownloadState_.isModelSelectable(*named));
    };
    if (modelDownloadState_.activeModelID == modelID &&
        namesUsableModel(dictationModelSelection_) && namesUsableModel(meetingModelSelection_))
        return;
    // A copy taken before publishing, which overwrites the active id; it is needed below to unload
    // the old model.
    const std::optional<QString> previous = modelDownloadState_.activeModelID;
    localModel_.publishActiveModelID(modelID);
    // Offline selections follow the active model, whatever id they named; cloud ones stay.
    const auto offline = TranscriptionModelSelection::offline(modelID);
    // The comparison with the new selection avoids publishing one that is already in place.
    if (dictationModelSelection_.isOffline() && dictationModelSelection_ != offline)
        processing_.publishDictationModelSelection(offline);
    if (meetingModelSelection_.isOffline() && meetingModelSelection_ != offline)
        processing_.publishMeetingModelSelection(offline);
    if (previous && previous != modelID)
        localModel_.unloadModelFromWarmUpIfNeeded(*previous);
    // With unloading on idle switched on, the model is warmed only if a recording is running and
    // will need it. Otherwise just the record of a warmed model is cleared.
    if (!unloadModelWhenIdle_ || menuState_.recordingState == DictationRecordingState::recording)
        localModel_.warmUpActiveModelIfNeeded();
    else
        localModel_.clearWarmedModel();
    refreshModelBatteryImpactWarning();
    // This has to follow the repair of the selections above, because it checks whether the next
    // recording is still blocked and reads them for that.
    clearResolvedModelUnavailableStartupFailureIfNeeded();
    refreshDictationUXStateForAvailability();
}

// Warm-up.

void DictationLocalModelRuntime::clearWarmedModel()
{
    // Only clears the record of what is warmed; it does not ask the manager to free anything. A
    // caller that wants the memory back calls unloadModel itself.
    warmedModelID_.reset();
    if (controller_.isActiveModelPreloaded_) {
        controller_.isActiveModelPreloaded_ = false;
        emit controller_.modelStateChanged();
    }
}

// Brings the warm-up in line with the active model and returns whether that model is now
// preloaded. Each way out also asks for a new idle memory reading, since the loaded model is part
// of that figure.
bool DictationLocalModelRuntime::warmUpActiveModelIfNeeded()
{
    const auto& activeID = controller_.modelDownloadState_.activeModelID;
    const auto record =
        activeID ? controller_.modelDownloadState_.downloadedModelRecord(*activeID) : std::nullopt;
    if (!record) {
        clearWarmedModel();
        controller_.refreshIdleMemoryFootprint();
        return false;
    }
    // Both the id and the flag must agree before the load is skipped; then a repeated call costs
    // only a memory reading.
    if (warmedModelID_ == activeID && controller_.isActiveModelPreloaded_) {
        controller_.refreshIdleMemoryFootprint();
        return true;
    }
    // The manager is told to drop the other model before the next one is loaded, so that two
    // models are not kept warm side by side.
    if (warmedModelID_ && warmedModelID_ != activeID)
        controller_.dependencies_.modelWarmUpManager->unloadModel(*warmedModelID_);
    // Only a file the store vouches for is read; an unreadable one is loaded on demand later.
    const auto path = controller_.dependencies_.downloadedModelStore->modelFilePath(*record);
    const bool preloaded =
        path && controller_.dependencies_.modelWarmUpManager->preloadModel(*activeID, *path);
    // A failed preload leaves no warmed id, so the next call tries again and does not take the
    // model for loaded.
    if (preloaded)
        warmedModelID_ = activeID;
    else
        warmedModelID_.reset();
    if (controller_.isActiveModelPreloaded_ != preloaded) {
        controller_.isActiveModelPreloaded_ = preloaded;
        emit controller_.modelStateChanged();
    }
    controller_.refreshIdleMemoryFootprint();
    return preloaded;
}

void DictationLocalModelRuntime::unloadModelFromWarmUpIfNeeded(const QString& modelID)
{
    // The manager is told in any case, even if this model is not the recorded one; the record is
    // cleared only if it names this model, so another warmed model keeps its state.
    controller_.dependencies_.modelWarmUpManager->unloadModel(modelID);
    if (warmedModelID_ == modelID)
        clearWarmedModel();
    controller_.refreshIdleMemoryFootprint();
}

void DictationMenuController::unloadWarmedModelIfNeeded()
{
    if (localModel_.warmedModelID_) {
        // The figure read now still holds the context the background is freeing; the one read
        // once it is gone is the idle one.
        QPointer<DictationMenuController> self(this);
        dependencies_.modelWarmUpManager->unloadModel(*localModel_.warmedModelID_, [self] {
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    // Tested again on the controller's thread, because the controller may have
                    // gone while the call was waiting in the queue.
                    if (self)
                        self->refreshIdleMemoryFootprint();
                },
                Qt::QueuedConnection);
        });
    }
    // Runs even if no model was recorded as warmed, so that a preloaded flag left standing is
    // corrected and announced as well.
    localModel_.clearWarmedModel();
    refreshIdleMemoryFootprint();
}

void DictationMenuController::setUnloadModelWhenIdle(bool enabled)
{
    if (enabled == unloadModelWhenIdle_)
        return;
    unloadModelWhenIdle_ = enabled;
    dependencies_.modelWarmUpSettingsStore->saveUnloadModelWhenIdleEnabled(enabled);
    emit modelStateChanged();
    // Switching the setting off loads the active model right away, so the next dictation does not
    // have to wait for it. Switching it on unloads only when nothing is being recorded or
    // transcribed.
    if (!enabled)
        localModel_.warmUpActiveModelIfNeeded();
    else if (menuState_.recordingState != DictationRecordingState::recording &&
             !isTranscriptionInProgress_)
        unloadWarmedModelIfNeeded();
    // Switched on while recording or transcribing: the end of that dictation unloads the
    // model.
}

// What the next recording needs.

bool DictationLocalModelRuntime::currentRecordingRequiresLocalModel() const
{
    // A session recording is judged by the meeting selection alone; the processing mode matters
    // only for the other recordings.
    if (controller_.recordingMode_ == DictationRecordingMode::session)
        return controller_.meetingModelSelection_.isOffline();
    switch (controller_.processingMode_) {
    case DictationProcessingMode::offline:
        return true;
    case DictationProcessingMode::cloud:
        return false;
    case DictationProcessingMode::notes:
        // Notes need a local model with every backend except the cloud one.
        return controller_.notesTranscriptionBackend_ != NotesTranscriptionBackend::cloud;
    }
    return true;
}

bool DictationMenuController::currentRecordingIsBlockedByMissingLocalModel() const
{
    if (!localModel_.currentRecordingRequiresLocalModel())
        return false;
    // With an empty catalogue no model id can be judged, so the recording is not reported as
    // blocked.
    if (modelDownloadState_.availableModels.empty())
        return false;
    const auto modelID = currentRecordingOfflineModelID();
    return !modelID || !modelDownloadState_.isModelSelectable(*modelID);
}

void DictationMenuController::clearResolvedModelUnavailableStartupFailureIfNeeded()
{
    // Clears only the failure about the missing model, and only once it is resolved. A different
    // startup error, such as one about the microphone, keeps its text and its recovery action.
    if (lastStartupErrorMessage_ != modelUnavailableText ||
        currentRecordingIsBlockedByMissingLocalModel())
        return;
    lastStartupErrorMessage_.reset();
    lastStartupRecoveryActionTitle_.reset();
    lastStartupRecoveryAction_.reset();
    emit statusChanged();
}

// The model picker.

std::vector<TranscriptionModelSelection> DictationMenuController::availableModelSelections() const
{
    std::vector<TranscriptionModelSelection> selections;
    // String order, not catalogue order: the picker lists local models alphabetically.
    std::vector<QString> ids(modelDownloadState_.downloadedModelIDs.begin(),
                             modelDownloadState_.downloadedModelIDs.end());
    // Sorts the ids by code point, not the names on display, so "Zeta" comes before "alpha".
    // Comparing the UTF-16 units directly would put characters above U+FFFF before those from
    // U+E000 to U+FFFF.
    std::ranges::sort(ids, [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    for (const QString& id : ids)
        selections.push_back(TranscriptionModelSelection::offline(id));
    for (const CloudSTTProvider provider : allCloudSTTProviders) {
        const auto found = providerAPIKeyPresenceByProvider_.find(provider);
        if (found == providerAPIKeyPresenceByProvider_.end() || !found->second)
            continue;
        for (const CloudSTTModel model : modelsForProvider(provider))
            selections.push_back(TranscriptionModelSelection::cloud(provider, model));
    }
    return selections;
}

QString DictationMenuController::displayNameFor(const TranscriptionModelSelection& selection) const
{
    if (selection.isCloud())
        return cloudSelectionName(selection);
    // An offline selection without an id names no model itself. It shows as "None" here, while
    // displayNameOfModelInUse tries to resolve it first.
    if (selection.modelID().isEmpty())
        return QStringLiteral("None");
    return modelDownloadState_.modelDisplayName(selection.modelID()) + QStringLiteral(" - local");
}

QString
DictationMenuController::displayNameOfModelInUse(const TranscriptionModelSelection& selection) const
{
    // Only an unnamed offline selection is resolved to the model it would use. If there is none,
    // the call falls through to displayNameFor.
    if (!selection.isCloud() && selection.modelID().trimmed().isEmpty()) {
        if (const auto id = offlineModelID(selection))
            return modelDownloadState_.modelDisplayName(*id) + QStringLiteral(" - local");
    }
    return displayNameFor(selection);
}

std::optional<QString>
DictationMenuController::modelSelectionDisplayDescription(const TranscriptionModelSelection& selection) const
{
    if (selection.isCloud())
        return cloudSelectionName(selection);
    QString id = selection.modelID().trimmed();
    // An unnamed offline selection is described by the active model; without an active model there
    // is nothing to describe. Unlike displayNameFor, the result carries no " - local" ending.
    if (id.isEmpty()) {
        if (!modelDownloadState_.activeModelID)
            return std::nullopt;
        id = *modelDownloadState_.activeModelID;
    }
    return modelDownloadState_.modelDisplayName(id);
}

std::optional<QString>
DictationMenuController::modelDescription(const TranscriptionModelSelection& selection) const
{
    if (selection.isCloud())
        return cloudModelDescription(*selection.model());
    const auto& catalogue = modelDownloadState_.availableModels;
    // A model that is downloaded but no longer in the catalogue has no quality or speed text, so
    // it gets no description.
    const auto found = std::ranges::find(catalogue, selection.modelID(), &DictationModelOption::id);
    if (found == catalogue.end())
        return std::nullopt;
    return QStringLiteral("On-device model. ") + found->qualityDescription + QStringLiteral(". ") +
           found->speedDescription + QStringLiteral(".");
}

// Resource status lines.

void DictationMenuController::refreshModelBatteryImpactWarning()
{
    std::optional<QString> warning;
    const auto& activeID = modelDownloadState_.activeModelID;
    // The test for an active id comes first, so that a missing id cannot pass as the largest
    // model. The power source is asked only if the largest model is the active one.
    if (activeID && activeID == largestAvailableModelID() &&
        dependencies_.powerSourceProvider->currentPowerSource() == DevicePowerSource::battery)
        warning = QStringLiteral(
            "Largest model selected on battery power — higher battery usage expected.");
    // The signal goes out only when the text appears or disappears, so this can be called often
    // without redrawing the status lines.
    if (warning == modelBatteryImpactWarningMessage_)
        return;
    modelBatteryImpactWarningMessage_ = warning;
    emit resourceUsageChanged();
}

void DictationMenuController::refreshInferenceBackendStatus()
{
    // The provider names the backend whisper.cpp really runs on (the processor on Linux).
    const InferenceBackendStatus status =
        dependencies_.inferenceBackendProvider->currentInferenceBackendStatus();
    if (status.backend == activeInferenceBackend_ &&
        status.warningMessage == inferenceBackendWarningMessage_)
        return;
    activeInferenceBackend_ = status.backend;
    inferenceBackendWarningMessage_ = status.warningMessage;
    emit resourceUsageChanged();
}

// Takes the size of the preloaded model out of the reading, because the idle limit is meant
// without it. A reading of 900 MB with a 600 MB model gives 300 MB. A reading of 500 MB gives 0,
// since the unsigned subtraction would otherwise wrap round to a huge number.
std::uint64_t DictationMenuController::normalizedIdleMemoryFootprint(std::uint64_t bytes) const
{
    if (!isActiveModelPreloaded_ || !localModel_.warmedModelID_)
        return bytes;
    const auto record = modelDownloadState_.downloadedModelRecord(*localModel_.warmedModelID_);
    if (!record)
        return bytes;
    // A size of zero or below takes nothing off; cast as it is, a negative one would become an
    // enormous unsigned value.
    const std::uint64_t modelBytes = record->size > 0 ? static_cast<std::uint64_t>(record->size) : 0;
    return bytes > modelBytes ? bytes - modelBytes : 0;
}

void DictationMenuController::refreshIdleMemoryFootprint()
{
    memoryFootprint_.requestMemoryFootprintRead(true, false);
}

void DictationMenuController::refreshResourceGuardrailWarningMessage()
{
    QStringList sentences;
    // A figure that has not been read yet raises no warning. Both limits can be exceeded together,
    // and the message then holds both sentences with a space between them.
    if (idleMemoryFootprintBytes_ && *idleMemoryFootprintBytes_ > idleMemoryLimitBytes)
        sentences << QStringLiteral("Idle memory exceeds 100 MB target (excluding model preload).");
    if (peakTranscriptionMemoryFootprintBytes_ &&
        *peakTranscriptionMemoryFootprintBytes_ > transcriptionPeakMemoryLimitBytes)
        sentences << QStringLiteral("Transcription peak memory exceeds 3 GB target.");
    const std::optional<QString> message =
        sentences.isEmpty() ? std::nullopt : std::optional(sentences.join(QLatin1Char(' ')));
    if (message == resourceGuardrailWarningMessage_)
        return;
    resourceGuardrailWarningMessage_ = message;
    emit resourceUsageChanged();
}

// The selection the transcription request carries as context.

std::optional<QString> DictationMenuController::currentSelectedTextSnippet() const
{
    // A limit below 1 turns the feature off before the focused element is even read.
    const int limit = dependencies_.selectedTextSnippetCharacterLimit;
    if (limit < 1 || !dependencies_.appContextAtSpiReader)
        return std::nullopt;
    const AppContextAtSpiRead read = dependencies_.appContextAtSpiReader->readFocusedElement();
    // Secure, protected and unclassifiable fields give nothing, whatever they report.
    if (!read.focusedElement ||
        read.focusedElement->classification != AppContextFocusedElementClassification::text ||
        !read.focusedElement->selectedText)
        return std::nullopt;
    const QString trimmed = read.focusedElement->selectedText->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Characters as the user sees them, so that no accent or emoji is cut in half.
    const QStringList characters = graphemeClusters(trimmed);
    // Counts whole characters on display: with a limit of 3, four letters that each carry a
    // combining accent are cut after the third letter together with its accent, although that is
    // six code points.
    if (characters.size() <= limit)
        return trimmed;
    return characters.mid(0, limit).join(QString());
}

} // namespace rezuror
