#pragma once

#include "app/CarbonGlobalHotkeyRegistrar.h"
#include "app/KnownHotkeyConflictChecker.h"
#include "app/UserDefaultsHotkeySettingsStore.h"
#include "app/UserDefaultsTranslationHotkeySettingsStore.h"
#include "dictation/AppSettingsWindowOpening.h"
#include "dictation/DictationCaptureRunning.h"
#include "dictation/DictationMenuController.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "models/FileSystemModelAvailabilityChecker.h"
#include "models/ModelWarmUpManaging.h"
#include "models/UserDefaultsActiveModelStore.h"
#include "models/WhisperModelCatalogProvider.h"
#include "onboarding/OnboardingChecklistProgressStoring.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "storage/AnalyticsTracking.h"
#include "storage/DefaultLocalStateRecoveryManager.h"
#include "support/TemporaryHome.h"
#include "transcription/UserDefaultsProcessingModeSettingsStore.h"
#include "transcription/UserDefaultsRecordingModeSettingsStore.h"

#include <QDir>
#include <memory>
#include <string>
#include <vector>

namespace rezuror::test {

// Records what the controller asks of the capture, in order.
class RecordingCaptureRunner final : public DictationCaptureRunning {
public:
    bool startCapture(ActiveCaptureKind kind) override
    {
        calls.push_back("start:" + name(kind));
        return acceptsStart;
    }
    void stopCapture(ActiveCaptureKind kind, bool triggerTranscriptionJob) override
    {
        calls.push_back((triggerTranscriptionJob ? "stop:" : "cancel:") + name(kind));
    }
    static std::string name(ActiveCaptureKind kind)
    {
        switch (kind) {
        case ActiveCaptureKind::dictation:
            return "dictation";
        case ActiveCaptureKind::translation:
            return "translation";
        case ActiveCaptureKind::meeting:
            return "meeting";
        }
        return "?";
    }
    std::vector<std::string> calls;
    bool acceptsStart = true;
};

class CountingSettingsOpener final : public AppSettingsWindowOpening {
public:
    void openAppSettings() override { ++openCount; }
    int openCount = 0;
};

class RecordingWarmUpManager final : public ModelWarmUpManaging {
public:
    bool preloadModel(const QString& modelID, const QString& modelFilePath) override
    {
        preloads.push_back({modelID, modelFilePath});
        return true;
    }
    void unloadModel(const QString& modelID) override { unloads.push_back(modelID); }
    std::vector<std::pair<QString, QString>> preloads;
    std::vector<QString> unloads;
};

class RecordingAnalyticsTracker final : public AnalyticsTracking {
public:
    using AnalyticsTracking::capture;
    using AnalyticsTracking::identify;
    void optIn() override {}
    void optOut() override {}
    void capture(const QString& event, const std::optional<QVariantMap>&) override
    {
        events << event;
    }
    void identify(const QString&, const std::optional<QVariantMap>&) override {}
    void reset() override {}
    QStringList events;
};

// The real stores of the controller, over one settings document in a temporary home.
struct ControllerStores {
    explicit ControllerStores(const QString& configHome)
        : defaults(QDir(configHome).filePath(QStringLiteral("rezuror/defaults.json")))
    {
    }
    platform::JsonFileUserDefaults defaults;
    DefaultLocalStateRecoveryManager recovery{defaults};
    UserDefaultsHotkeySettingsStore hotkeyStore{defaults};
    UserDefaultsTranslationHotkeySettingsStore translationHotkeyStore{defaults};
    UserDefaultsRecordingModeSettingsStore recordingModeStore{defaults};
    UserDefaultsProcessingModeSettingsStore processingModeStore{defaults};
    UserDefaultsOnboardingChecklistProgressStore checklistStore{defaults};
    KnownHotkeyConflictChecker conflictChecker{KnownHotkeyConflictChecker::defaultKnownConflicts()};
    WhisperModelCatalogProvider catalog;
    AppSupportDownloadedModelStore modelStore;
    FileSystemModelAvailabilityChecker availabilityChecker;
    UserDefaultsActiveModelStore activeModelStore{defaults};
    RecordingWarmUpManager warmUp;
    RecordingAnalyticsTracker analytics;
    CountingSettingsOpener settingsOpener;
    RecordingCaptureRunner capture;

    DictationMenuController::Dependencies dependencies(GlobalHotkeyRegistering& registrar)
    {
        DictationMenuController::Dependencies d;
        d.userDefaults = &defaults;
        d.localStateRecoveryManager = &recovery;
        d.hotkeySettingsStore = &hotkeyStore;
        d.translationHotkeySettingsStore = &translationHotkeyStore;
        d.recordingModeSettingsStore = &recordingModeStore;
        d.processingModeSettingsStore = &processingModeStore;
        d.onboardingChecklistProgressStore = &checklistStore;
        d.hotkeyRegistrar = &registrar;
        d.hotkeyConflictChecker = &conflictChecker;
        d.modelCatalog = &catalog;
        d.downloadedModelStore = &modelStore;
        d.modelAvailabilityChecker = &availabilityChecker;
        d.activeModelStore = &activeModelStore;
        d.modelWarmUpManager = &warmUp;
        d.analyticsTracker = &analytics;
        d.appSettingsOpener = &settingsOpener;
        d.captureRunner = &capture;
        d.isRunningUnitTests = true;
        return d;
    }
};

} // namespace rezuror::test
