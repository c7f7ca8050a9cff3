// Construction, the ordered start-up sequence and teardown.
#include "dictation/DictationMenuController.h"

#include "app/GlobalHotkeyRegistering.h"
#include "app/HotkeySettingsStoring.h"
#include "dictation/AppSettingsWindowOpening.h"
#include "models/ActiveModelStoring.h"
#include "models/DictationModelCatalogProviding.h"
#include "models/DownloadedModelHealth.h"
#include "models/DownloadedModelStoring.h"
#include "models/ModelWarmUpManaging.h"
#include "onboarding/OnboardingChecklistProgressStoring.h"
#include "platform/defaults/UserDefaults.h"
#include "storage/LocalStateRecovering.h"
#include "transcription/ProcessingModeSettingsStoring.h"
#include "transcription/RecordingModeSettingsStoring.h"

#include <QPointer>
#include <QProcessEnvironment>

namespace rezuror {

namespace {
constexpr auto recordingWindowStyleKey = "dictation.recording.window.style";
} // namespace

DictationMenuController::DictationMenuController(const Dependencies& dependencies, QObject* parent)
    : QObject(parent), dependencies_(dependencies),
      isRunningUnitTests_(dependencies.isRunningUnitTests ||
                          QProcessEnvironment::systemEnvironment().contains(
                              QStringLiteral("XCTestConfigurationFilePath")))
{
    hotkeyTestTimeoutTimer_ = new QTimer(this);
    hotkeyTestTimeoutTimer_->setSingleShot(true);
    connect(hotkeyTestTimeoutTimer_, &QTimer::timeout, this, [this] {
        if (hotkeyTestState_ != HotkeyTestState::waiting)
            return;
        hotkeyTestState_ = HotkeyTestState::timedOut;
        emit hotkeyStateChanged();
    });

    // Damaged local data is set aside before any store reads its state.
    runLocalStateRecovery();
    loadPersistedSettings();
    loadModels();
    registerHotkey();
    // The prompt is due only on a first launch: no registry record at all, and the next
    // recording needs a local model.
    if (modelDownloadState_.downloadedModelRecords.empty() &&
        currentRecordingIsBlockedByMissingLocalModel())
        scheduleDeferredInitialModelDownloadPrompt();
    refreshDictationUXStateForAvailability();
}

DictationMenuController::~DictationMenuController()
{
    // The registrar outlives the controller, and its callbacks would only find a dead
    // controller: give every shortcut, Escape included, back to the desktop.
    hotkeyTestTimeoutTimer_->stop();
    dependencies_.hotkeyRegistrar->unregister();
}

void DictationMenuController::runLocalStateRecovery()
{
    if (dependencies_.localStateRecoveryManager->recoverCorruptedLocalStateIfNeeded())
        localStateRecoveryWarningMessage_ = localStateRecoveryWarningText;
}

void DictationMenuController::loadPersistedSettings()
{
    hotkey_ = dependencies_.hotkeySettingsStore->loadHotkey();
    translationHotkey_ = dependencies_.translationHotkeySettingsStore->loadTranslationHotkey();
    recordingMode_ = dependencies_.recordingModeSettingsStore->loadRecordingMode();
    recordingWindowStyle_ =
        recordingWindowStyleFromRawValue(
            dependencies_.userDefaults->stringValue(QLatin1String(recordingWindowStyleKey))
                .value_or(QString()))
            .value_or(RecordingWindowStyle::classic);
    resolveProcessingModeAtStart();
    onboardingChecklistProgress_ =
        dependencies_.onboardingChecklistProgressStore->loadOnboardingChecklistProgress();
}

void DictationMenuController::resolveProcessingModeAtStart()
{
    const DictationProcessingMode stored =
        dependencies_.processingModeSettingsStore->loadProcessingMode();
    // Notes are a meeting feature now; dictation that was left in notes mode runs offline.
    DictationProcessingMode resolved =
        stored == DictationProcessingMode::notes ? DictationProcessingMode::offline : stored;
    if (resolved == DictationProcessingMode::cloud) {
        // Cloud needs a saved provider key, which is read after start; until then dictation
        // runs offline and the wish is kept for the first key reload.
        deferredRequestedProcessingMode_ = DictationProcessingMode::cloud;
        resolved = DictationProcessingMode::offline;
    }
    processingMode_ = resolved;
    if (resolved != stored)
        dependencies_.processingModeSettingsStore->saveProcessingMode(resolved);
}

void DictationMenuController::loadModels()
{
    ModelDownloadState state;
    state.availableModels = dependencies_.modelCatalog->availableModels();
    const auto records = dependencies_.downloadedModelStore->loadDownloadedModelRecords();
    for (const DownloadedModelRecord& record :
         records.value_or(std::vector<DownloadedModelRecord>{})) {
        const auto health = downloadedModelHealth(record, *dependencies_.downloadedModelStore,
                                                  *dependencies_.modelAvailabilityChecker);
        state.downloadedModelHealthByID[record.modelID] = health;
        if (health == DownloadedModelHealth::downloaded)
            state.downloadedModelIDs.insert(record.modelID);
        state.downloadedModelRecords.emplace(record.modelID, record);
    }

    // The stored id when it is still usable, else the first usable model of the catalogue.
    const std::optional<QString> persisted = dependencies_.activeModelStore->loadActiveModelID();
    if (persisted && state.isModelSelectable(*persisted)) {
        state.activeModelID = persisted;
    } else {
        for (const DictationModelOption& option : state.availableModels)
            if (state.isModelSelectable(option.id)) {
                state.activeModelID = option.id;
                break;
            }
    }
    modelDownloadState_ = std::move(state);
    writeBackActiveModelID(persisted);
    scheduleDeferredInitialModelWarmUp();
}

void DictationMenuController::writeBackActiveModelID(
    const std::optional<QString>& persistedActiveModelID)
{
    const auto& resolved = modelDownloadState_.activeModelID;
    if (resolved != persistedActiveModelID)
        dependencies_.activeModelStore->saveActiveModelID(resolved);
}

void DictationMenuController::scheduleDeferredInitialModelWarmUp()
{
    // After one turn of the event loop, so that start-up finishes first.
    QTimer::singleShot(0, this, [this] { warmUpActiveModelIfNeeded(); });
}

void DictationMenuController::warmUpActiveModelIfNeeded()
{
    const auto& activeID = modelDownloadState_.activeModelID;
    if (!activeID || !modelDownloadState_.isModelSelectable(*activeID))
        return;
    if (warmedModelID_ == activeID && isActiveModelPreloaded_)
        return;
    const auto record = modelDownloadState_.downloadedModelRecord(*activeID);
    if (!record)
        return;
    const auto path = dependencies_.downloadedModelStore->modelFilePath(*record);
    if (!path)
        return;
    if (warmedModelID_ && warmedModelID_ != activeID)
        dependencies_.modelWarmUpManager->unloadModel(*warmedModelID_);
    if (!dependencies_.modelWarmUpManager->preloadModel(*activeID, *path))
        return;
    warmedModelID_ = activeID;
    isActiveModelPreloaded_ = true;
    emit modelStateChanged();
}

void DictationMenuController::scheduleDeferredInitialModelDownloadPrompt()
{
    if (isRunningUnitTests_) {
        promptForModelDownloadIfNeeded(false);
        return;
    }
    QPointer<DictationMenuController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->promptForModelDownloadIfNeeded(false);
        },
        Qt::QueuedConnection);
}

void DictationMenuController::promptForModelDownloadIfNeeded(bool force)
{
    if (modelDownloadState_.availableModels.empty() ||
        !modelDownloadState_.downloadedModelIDs.empty())
        return;
    if (!force && hasShownModelDownloadPrompt_)
        return;
    hasShownModelDownloadPrompt_ = true;
    dependencies_.appSettingsOpener->openAppSettings();
}

} // namespace rezuror
