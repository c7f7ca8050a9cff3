#pragma once

#include "ui/CompositionChoices.h"

#include <QObject>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace rezuror::platform {
class GlobalHotKeys;
class UserDefaults;
} // namespace rezuror::platform

namespace rezuror {

class AnalyticsClient;
class AnalyticsTracking;
class AppSupportDownloadedModelStore;
class CarbonGlobalHotkeyRegistrar;
class DeterministicSemanticTranscriptCleaner;
class PersistentObservabilitySignalLogger;
class SQLiteLocalStorageStore;
class SystemExternalCommandExecutor;
class SystemObservabilitySignalDateProvider;
class URLSessionModelDownloader;
class UserDefaultsAnalyticsConsentSettingsStore;
class UserDefaultsObservabilitySignalEventStore;
class WhisperContextCache;
class WhisperModelCatalogProvider;

// Every service of the program, built once with its concrete type and held here; the
// dictation controller is constructed from these members. No service finds another by
// itself: whatever one needs is handed to it here. Building starts no timer, monitor or
// connection (the analytics client is only configured).
struct DictationServices {
    struct Inputs {
        platform::UserDefaults& standardDefaults;
        platform::GlobalHotKeys& globalHotKeys;
        // None: the stores resolve the user's Application Support folder themselves.
        std::optional<QString> applicationSupportDirectory;
        CompositionChoices::BuildValues buildValues;
    };

    explicit DictationServices(Inputs inputs);
    ~DictationServices();
    DictationServices(const DictationServices&) = delete;
    DictationServices& operator=(const DictationServices&) = delete;

    platform::UserDefaults& standardDefaults;
    CompositionChoices choices;

    std::unique_ptr<UserDefaultsObservabilitySignalEventStore> signalEventStore;
    std::unique_ptr<SystemObservabilitySignalDateProvider> signalDateProvider;
    std::unique_ptr<PersistentObservabilitySignalLogger> signalLogger;
    std::unique_ptr<SQLiteLocalStorageStore> localStorageStore;
    std::unique_ptr<WhisperModelCatalogProvider> modelCatalog;
    std::unique_ptr<AppSupportDownloadedModelStore> downloadedModelStore;
    std::unique_ptr<URLSessionModelDownloader> modelDownloader;
    WhisperContextCache& whisperContextCache; // the process-wide cache
    std::unique_ptr<SystemExternalCommandExecutor> externalCommandExecutor;
    std::unique_ptr<DeterministicSemanticTranscriptCleaner> transcriptCleaner;
    std::unique_ptr<CarbonGlobalHotkeyRegistrar> hotkeyRegistrar;
    std::unique_ptr<UserDefaultsAnalyticsConsentSettingsStore> analyticsConsentStore;
    // Present only when analytics are on; the tracker below sends through it.
    std::unique_ptr<AnalyticsClient> analyticsClient;
    std::unique_ptr<AnalyticsTracking> analyticsTracker;
    // Whether `analyticsTracker` was set up opted in (the stored consent).
    bool analyticsOptedIn = false;
};

} // namespace rezuror
