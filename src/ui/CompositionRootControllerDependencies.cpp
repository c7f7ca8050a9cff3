// The controller's collaborators, taken from the services the root built.
#include "ui/CompositionRoot.h"

#include "app/CarbonGlobalHotkeyRegistrar.h"
#include "app/KnownHotkeyConflictChecker.h"
#include "app/UserDefaultsHotkeySettingsStore.h"
#include "app/UserDefaultsTranslationHotkeySettingsStore.h"
#include "dictation/DictationCaptureRunning.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "models/FileDataModelWarmUpManager.h"
#include "models/FileSystemModelAvailabilityChecker.h"
#include "models/UserDefaultsActiveModelStore.h"
#include "models/WhisperModelCatalogProvider.h"
#include "onboarding/OnboardingChecklistProgressStoring.h"
#include "storage/AnalyticsTracking.h"
#include "storage/DefaultLocalStateRecoveryManager.h"
#include "transcription/UserDefaultsProcessingModeSettingsStore.h"
#include "transcription/UserDefaultsRecordingModeSettingsStore.h"

namespace rezuror {

DictationMenuController::Dependencies
DictationServices::controllerDependencies(AppSettingsWindowOpening& appSettingsOpener)
{
    DictationMenuController::Dependencies d;
    d.userDefaults = &standardDefaults;
    d.localStateRecoveryManager = localStateRecoveryManager.get();
    d.hotkeySettingsStore = hotkeySettingsStore.get();
    d.translationHotkeySettingsStore = translationHotkeySettingsStore.get();
    d.recordingModeSettingsStore = recordingModeSettingsStore.get();
    d.processingModeSettingsStore = processingModeSettingsStore.get();
    d.onboardingChecklistProgressStore = onboardingChecklistProgressStore.get();
    d.hotkeyRegistrar = hotkeyRegistrar.get();
    d.hotkeyConflictChecker = hotkeyConflictChecker.get();
    d.modelCatalog = modelCatalog.get();
    d.downloadedModelStore = downloadedModelStore.get();
    d.modelAvailabilityChecker = modelAvailabilityChecker.get();
    d.activeModelStore = activeModelStore.get();
    d.modelWarmUpManager = modelWarmUpManager.get();
    d.analyticsTracker = analyticsTracker.get();
    d.appSettingsOpener = &appSettingsOpener;
    d.captureRunner = captureRunner.get();
    d.isRunningUnitTests = isRunningUnitTests;
    return d;
}

} // namespace rezuror
