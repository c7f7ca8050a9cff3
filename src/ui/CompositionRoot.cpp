#include "ui/CompositionRoot.h"

#include "app/CarbonGlobalHotkeyRegistrar.h"
#include "app/UserDefaultsPreferenceStores.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "models/URLSessionModelDownloader.h"
#include "models/WhisperModelCatalogProvider.h"
#include "storage/AnalyticsClient.h"
#include "storage/AnalyticsConsentSettingsStoring.h"
#include "storage/AnalyticsTracking.h"
#include "storage/ObservabilitySignalEventStoring.h"
#include "storage/ObservabilitySignalLogging.h"
#include "storage/PersistentObservabilitySignalLogger.h"
#include "storage/PostHogAnalyticsTracker.h"
#include "storage/SQLiteLocalStorageStore.h"
#include "transcription/DeterministicSemanticTranscriptCleaner.h"
#include "transcription/SystemExternalCommandExecutor.h"
#include "transcription/WhisperContextCache.h"

namespace rezuror {

DictationServices::DictationServices(Inputs inputs)
    : standardDefaults(inputs.standardDefaults),
      choices(CompositionChoices::make(inputs.buildValues)),
      whisperContextCache(WhisperContextCache::shared())
{
    // Observability: signals are recorded only while debug-artifact retention is on, read
    // afresh at every signal.
    signalEventStore =
        std::make_unique<UserDefaultsObservabilitySignalEventStore>(standardDefaults);
    signalDateProvider = std::make_unique<SystemObservabilitySignalDateProvider>();
    signalLogger = std::make_unique<PersistentObservabilitySignalLogger>(
        *signalEventStore, *signalDateProvider, [&defaults = standardDefaults] {
            return UserDefaultsDebugArtifactRetentionSettingsStore(defaults)
                .loadDebugArtifactRetentionEnabled();
        });

    externalCommandExecutor = std::make_unique<SystemExternalCommandExecutor>();
    transcriptCleaner = std::make_unique<DeterministicSemanticTranscriptCleaner>();

    localStorageStore =
        std::make_unique<SQLiteLocalStorageStore>(inputs.applicationSupportDirectory);
    modelCatalog = std::make_unique<WhisperModelCatalogProvider>();
    downloadedModelStore =
        std::make_unique<AppSupportDownloadedModelStore>(inputs.applicationSupportDirectory);
    modelDownloader = std::make_unique<URLSessionModelDownloader>(*modelCatalog);
    hotkeyRegistrar = std::make_unique<CarbonGlobalHotkeyRegistrar>(inputs.globalHotKeys);

    analyticsConsentStore =
        std::make_unique<UserDefaultsAnalyticsConsentSettingsStore>(standardDefaults);
    if (choices.analyticsTracker == CompositionChoices::AnalyticsTrackerKind::postHog) {
        analyticsClient = std::make_unique<AnalyticsClient>(standardDefaults);
        auto tracker = std::make_unique<PostHogAnalyticsTracker>(
            *analyticsClient, inputs.buildValues.analyticsProjectKey,
            inputs.buildValues.analyticsHost);
        analyticsOptedIn = analyticsConsentStore->loadAnalyticsEnabled();
        tracker->setup(analyticsOptedIn);
        analyticsTracker = std::move(tracker);
    } else {
        // The stored consent is still read, so the controller shows it.
        analyticsOptedIn = analyticsConsentStore->loadAnalyticsEnabled();
        analyticsTracker = std::make_unique<NoOpAnalyticsTracker>();
    }
}

DictationServices::~DictationServices() = default;

} // namespace rezuror
