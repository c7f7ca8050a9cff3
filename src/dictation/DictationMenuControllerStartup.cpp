// Construction, the ordered start-up sequence and teardown.
#include "dictation/DictationMenuController.h"

#include "delivery/EditFeedbackSettings.h"
#include "delivery/PasteTestMatrixStoring.h"
#include "refinement/WritingStyleSettingsStoring.h"

#include "app/GlobalHotkeyRegistering.h"
#include "app/HotkeySettingsStoring.h"
#include "delivery/ClipboardHistory.h"
#include "dictation/AppSettingsWindowOpening.h"
#include "dictation/DictationV2ShadowOperationQueue.h"
#include "dictation/RecordingWindowPresenting.h"
#include "dictation/RecordingWindowSettingsStores.h"
#include "models/ActiveModelStoring.h"
#include "models/DictationModelCatalogProviding.h"
#include "models/DownloadedModelHealth.h"
#include "models/DownloadedModelStoring.h"
#include "models/ModelWarmUpManaging.h"
#include "models/ModelWarmUpSettingsStoring.h"
#include "onboarding/OnboardingChecklistProgressStoring.h"
#include "platform/defaults/UserDefaults.h"
#include "refinement/GlossaryTermsStoring.h"
#include "storage/DictationEventLog.h"
#include "storage/LocalStateRecovering.h"
#include "transcription/ProcessingModeSettingsStoring.h"
#include "transcription/RecordingModeSettingsStoring.h"
#include "meetings/MeetingAppDetecting.h"
#include "meetings/MeetingLaunchPromptPresenting.h"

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
    hotkeys_.installHotkeyTestTimeout();
    installTranscriptionResultHandler();
    account_.installAuthStateObserver();
    gateway_.makeShadowValidationPath();

    // Damaged local data is set aside before any store reads its state.
    startup_.runLocalStateRecovery();
    // A tray program may never become active, so the trust that auto-paste needs is read
    // here and not only on activation.
    refreshAccessibilityPermissionStatus();
    // The lists the delivery adds to, as they were left.
    dependencies_.clipboardHistory->load();
    // Every change of the history's entries (an appended delivery, a pin, a trim) is
    // published for the views that list them.
    connect(dependencies_.clipboardHistory, &ClipboardHistory::entriesChanged, this,
            &DictationMenuController::clipboardHistoryChanged);
    dependencies_.dictationEventLog->load();
    startup_.loadPersistedSettings();
    // Before the model selections are resolved: live translation keeps them on Deepgram.
    translation_.loadLiveTranslationSettingsAtStart();
    generalPreferences_.loadGeneralPreferences();
    glossary_.loadGlossary();
    microphone_.loadStartAndMicrophoneSettings();
    loadStartupServiceSettings();
    installMeetingCapture();
    permissions_.loadPermissionState();
    startup_.loadModels();
    processing_.resolveModelSelectionsAtStart();
    hotkeys_.registerHotkey();
    startStartupServices();
    // The prompt is due only on a first launch: no registry record at all, and the next
    // recording needs a local model.
    if (modelDownloadState_.downloadedModelRecords.empty() &&
        currentRecordingIsBlockedByMissingLocalModel())
        startup_.scheduleDeferredInitialModelDownloadPrompt();
    scheduleDeferredInitialRecordingWindowRefresh();
    installAppActivationObserver();
    refreshDictationUXStateForAvailability();
    meetingDetection_.configureMeetingDetection();
    // Before any meeting of this run starts: what an earlier run left unfinished is stored.
    meetingSession_.startMeetingSessionRecovery();
    meetingSession_.resumeCutOffSessionSummaries();
}

DictationMenuController::~DictationMenuController()
{
    // The registrar outlives the controller, and its callbacks would only find a dead
    // controller: give every shortcut, Escape included, back to the desktop.
    hotkeys_.stopHotkeyTestTimeout();
    dependencies_.hotkeyRegistrar->unregister();
    // A watch still waiting would report to a dead controller.
    cancelEditFeedbackObservation();
    // A memory read still running posts back to this controller.
    memoryFootprint_.waitForReads();
    // A download would only report to a dead controller; key reads still running use the
    // key store, which may go right after the controller.
    modelDownload_.cancelTask();
    processing_.waitForProviderAPIKeyReloads();
    gateway_.endShadowDrain();
    liveCloud_.cancelStreamsAndWait();
    // The detector and the presenter outlive the controller; their reports end here, and an
    // audio query still running answers no one.
    if (auto* detector = dependencies_.meetingAppDetector) {
        detector->onMeetingAppLaunched = nullptr;
        detector->onMeetingAppTerminated = nullptr;
    }
    if (auto* presenter = dependencies_.meetingLaunchPromptPresenter) {
        presenter->onRecordRequested = nullptr;
        presenter->onSummarizeRequested = nullptr;
        presenter->onKeepRecordingRequested = nullptr;
        presenter->onDiscardRequested = nullptr;
    }
    meetingDetection_.endAudioActivityWaits();
    meetingSession_.waitForSummaryAndRecovery();
}

void DictationStartupRuntime::runLocalStateRecovery()
{
    if (controller_.dependencies_.localStateRecoveryManager->recoverCorruptedLocalStateIfNeeded())
        controller_.localStateRecoveryWarningMessage_ =
            DictationMenuController::localStateRecoveryWarningText;
}

void DictationStartupRuntime::loadPersistedSettings()
{
    controller_.hotkey_ = controller_.dependencies_.hotkeySettingsStore->loadHotkey();
    controller_.translationHotkey_ =
        controller_.dependencies_.translationHotkeySettingsStore->loadTranslationHotkey();
    controller_.recordingMode_ =
        controller_.dependencies_.recordingModeSettingsStore->loadRecordingMode();
    controller_.recordingWindowStyle_ =
        recordingWindowStyleFromRawValue(controller_.dependencies_.userDefaults
                                             ->stringValue(QLatin1String(recordingWindowStyleKey))
                                             .value_or(QString()))
            .value_or(RecordingWindowStyle::classic);
    controller_.liveTranslationWindowFontSize_ =
        UserDefaultsLiveTranslationWindowSettingsStore(*controller_.dependencies_.userDefaults)
            .loadLiveTranslationWindowSettings()
            .fontSize;
    controller_.dependencies_.recordingWindowPresenter->setLiveTranslationWindowFontSize(
        controller_.liveTranslationWindowFontSize_);
    controller_.processing_.resolveProcessingModeAtStart();
    controller_.onboardingChecklistProgress_ =
        controller_.dependencies_.onboardingChecklistProgressStore
            ->loadOnboardingChecklistProgress();
}

void DictationGlossaryRuntime::loadGlossary()
{
    GlossaryTermsStoring* store = controller_.dependencies_.glossaryTermsStore;
    if (!store)
        return;
    // A store that keeps the document gives its usable terms (migrating the legacy list on
    // the way); one that keeps only a list gives that list.
    if (auto* documents = dynamic_cast<GlossaryDocumentStoring*>(store))
        controller_.glossaryTerms_ =
            documents->loadGlossaryDocumentOutcome().document().phase1Terms();
    else
        controller_.glossaryTerms_ = store->loadGlossaryTerms();
    if (auto* learning = dynamic_cast<GlossaryLearningStoring*>(store))
        controller_.learnedGlossaryEntries_ = learning->loadGlossaryLearningDocument().entries;
    controller_.editFeedbackLearningEnabled_ =
        controller_.dependencies_.editFeedbackSettingsStore
            ? controller_.dependencies_.editFeedbackSettingsStore->loadEditFeedbackSettings()
                  .isLearningEnabled
            : UserDefaultsEditFeedbackSettingsStore(*controller_.dependencies_.userDefaults)
                  .loadEditFeedbackSettings()
                  .isLearningEnabled;
    if (controller_.dependencies_.writingStyleSettingsStore)
        controller_.writingStyleProfiles_ =
            controller_.dependencies_.writingStyleSettingsStore->loadWritingStyleProfiles();
    if (controller_.dependencies_.pasteTestMatrixStore)
        controller_.pasteTestMatrixStatus_ =
            controller_.dependencies_.pasteTestMatrixStore->loadPasteTestMatrixStatus();
}

void DictationStartupRuntime::loadModels()
{
    controller_.unloadModelWhenIdle_ =
        controller_.dependencies_.modelWarmUpSettingsStore->loadUnloadModelWhenIdleEnabled();
    controller_.modelDownloadState_.availableModels =
        controller_.dependencies_.modelCatalog->availableModels();
    // Nothing downloads yet: whatever lies in the partial-download folder was left by a
    // download that the end of an earlier run cut short.
    controller_.dependencies_.downloadedModelStore->discardPartialDownloads();
    // Files the user put in the models folder count as downloads from the start; the records
    // read next include them.
    controller_.localModel_.registerPlacedModelFilesInStore();
    const auto records =
        controller_.dependencies_.downloadedModelStore->loadDownloadedModelRecords().value_or(
            std::vector<DownloadedModelRecord>{});
    controller_.localModel_.applyDownloadedModelRecords(records);

    const std::optional<QString> persisted =
        controller_.dependencies_.activeModelStore->loadActiveModelID();
    controller_.modelDownloadState_.activeModelID =
        DictationMenuController::resolveInitialActiveModelID(
            controller_.modelDownloadState_.availableModels,
            controller_.modelDownloadState_.downloadedModelIDs, persisted);
    writeBackActiveModelID(persisted);
    controller_.syncModelRegistryToLocalStorage(records);
    controller_.refreshModelBatteryImpactWarning();
    controller_.refreshInferenceBackendStatus();
    controller_.refreshIdleMemoryFootprint();
    scheduleDeferredInitialModelWarmUp();
}

void DictationStartupRuntime::writeBackActiveModelID(
    const std::optional<QString>& persistedActiveModelID)
{
    const auto& resolved = controller_.modelDownloadState_.activeModelID;
    if (resolved != persistedActiveModelID)
        controller_.dependencies_.activeModelStore->saveActiveModelID(resolved);
}

void DictationStartupRuntime::scheduleDeferredInitialModelWarmUp()
{
    // After one turn of the event loop, so that start-up finishes first.
    QTimer::singleShot(0, &controller_,
                       [this] { controller_.localModel_.warmUpActiveModelIfNeeded(); });
}

void DictationStartupRuntime::scheduleDeferredInitialModelDownloadPrompt()
{
    if (controller_.isRunningUnitTests_) {
        controller_.promptForModelDownloadIfNeeded(false);
        return;
    }
    QPointer<DictationMenuController> self(&controller_);
    QMetaObject::invokeMethod(
        &controller_,
        [self] {
            if (self)
                self->promptForModelDownloadIfNeeded(false);
        },
        Qt::QueuedConnection);
}

void DictationMenuController::promptForModelDownloadIfNeeded(bool force)
{
    // The forced prompt is the "Choose Model" recovery: it also opens the model choice when
    // models are downloaded but the one the selection names is gone or damaged.
    if (force && currentRecordingIsBlockedByMissingLocalModel()) {
        hasShownModelDownloadPrompt_ = true;
        dependencies_.appSettingsOpener->openAppSettings();
        return;
    }
    // "No model downloaded" means no registry record at all, as in the model row and the
    // start-up check: a damaged model is a blocked selection, handled above.
    if (modelDownloadState_.availableModels.empty() ||
        !modelDownloadState_.downloadedModelRecords.empty())
        return;
    if (!force && hasShownModelDownloadPrompt_)
        return;
    hasShownModelDownloadPrompt_ = true;
    dependencies_.appSettingsOpener->openAppSettings();
}

} // namespace rezuror
