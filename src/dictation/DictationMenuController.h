#pragma once

#include "app/DictationHotkey.h"
#include "app/HotkeyTestState.h"
#include "dictation/ActiveCaptureKind.h"
#include "dictation/DictationMenuState.h"
#include "dictation/RecordingWindowStyle.h"
#include "models/DictationModelOption.h"
#include "models/DownloadedModelRecord.h"
#include "models/ModelDownloadState.h"
#include "onboarding/DictationUXState.h"
#include "onboarding/OnboardingChecklistProgress.h"
#include "transcription/DictationProcessingMode.h"
#include "transcription/DictationRecordingMode.h"
#include "transcription/LiveTranslationMode.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <map>
#include <optional>
#include <vector>

namespace rezuror {

namespace platform {
class UserDefaults;
}
class ActiveModelStoring;
class AnalyticsTracking;
class AppSettingsWindowOpening;
class DictationCaptureRunning;
class DictationModelCatalogProviding;
class DownloadedModelStoring;
class GlobalHotkeyRegistering;
class HotkeyConflictChecking;
class HotkeySettingsStoring;
class LocalStateRecovering;
class ModelAvailabilityChecking;
class ModelWarmUpManaging;
class OnboardingChecklistProgressStoring;
class ProcessingModeSettingsStoring;
class RecordingModeSettingsStoring;
class TranslationHotkeySettingsStoring;

// The coordinator of dictation on the GUI thread: it loads the settings at start, registers
// the shortcuts, decides what each press and release means, and publishes the state the tray
// menu and the windows show. Every published change is announced by one of the signals
// below, grouped by area.
//
// Starting and stopping the actual capture goes through `DictationCaptureRunning`; the job
// hand-off after a stop and the result handling plug in at `stopDictation`.
class DictationMenuController : public QObject {
    Q_OBJECT

public:
    // Collaborators; every pointer must be set and must outlive the controller.
    struct Dependencies {
        platform::UserDefaults* userDefaults = nullptr; // keys read as raw values at start
        LocalStateRecovering* localStateRecoveryManager = nullptr;
        HotkeySettingsStoring* hotkeySettingsStore = nullptr;
        TranslationHotkeySettingsStoring* translationHotkeySettingsStore = nullptr;
        RecordingModeSettingsStoring* recordingModeSettingsStore = nullptr;
        ProcessingModeSettingsStoring* processingModeSettingsStore = nullptr;
        OnboardingChecklistProgressStoring* onboardingChecklistProgressStore = nullptr;
        GlobalHotkeyRegistering* hotkeyRegistrar = nullptr;
        HotkeyConflictChecking* hotkeyConflictChecker = nullptr;
        DictationModelCatalogProviding* modelCatalog = nullptr;
        DownloadedModelStoring* downloadedModelStore = nullptr;
        ModelAvailabilityChecking* modelAvailabilityChecker = nullptr;
        ActiveModelStoring* activeModelStore = nullptr;
        ModelWarmUpManaging* modelWarmUpManager = nullptr;
        AnalyticsTracking* analyticsTracker = nullptr;
        AppSettingsWindowOpening* appSettingsOpener = nullptr;
        DictationCaptureRunning* captureRunner = nullptr;
        // A unit-test run prompts for a model download at once instead of on the next turn
        // of the event loop. The environment variable "XCTestConfigurationFilePath" also
        // switches it on.
        bool isRunningUnitTests = false;
    };

    static inline const QString localStateRecoveryWarningText =
        QStringLiteral("Local data was reset after corruption was detected. Review settings.");
    static inline const QString modelUnavailableText =
        QStringLiteral("Model unavailable — download in settings.");

    explicit DictationMenuController(const Dependencies& dependencies, QObject* parent = nullptr);
    ~DictationMenuController() override;

    // Published state.
    const DictationMenuState& menuState() const { return menuState_; }
    const DictationHotkey& hotkey() const { return hotkey_; }
    const std::optional<DictationHotkey>& translationHotkey() const { return translationHotkey_; }
    DictationRecordingMode recordingMode() const { return recordingMode_; }
    DictationProcessingMode processingMode() const { return processingMode_; }
    RecordingWindowStyle recordingWindowStyle() const { return recordingWindowStyle_; }
    const std::optional<QString>& hotkeyWarningMessage() const { return hotkeyWarningMessage_; }
    const std::optional<QString>& translationHotkeyWarningMessage() const
    {
        return translationHotkeyWarningMessage_;
    }
    HotkeyTestState hotkeyTestState() const { return hotkeyTestState_; }
    const OnboardingChecklistProgress& onboardingChecklistProgress() const
    {
        return onboardingChecklistProgress_;
    }
    const std::optional<QString>& localStateRecoveryWarningMessage() const
    {
        return localStateRecoveryWarningMessage_;
    }
    const ModelDownloadState& modelDownloadState() const { return modelDownloadState_; }
    bool isActiveModelPreloaded() const { return isActiveModelPreloaded_; }
    const DictationUXState& dictationUXState() const { return dictationUXState_; }
    // The capture the current recording mode would start needs a local model that is not
    // downloaded.
    bool currentRecordingIsBlockedByMissingLocalModel() const;

    // Fields the views read or set directly.
    const std::optional<ActiveCaptureKind>& activeCaptureKind() const { return activeCaptureKind_; }
    bool isHotkeyPressed() const { return isHotkeyPressed_; }
    bool isHotkeyCaptureActive() const { return isHotkeyCaptureActive_; }
    void setHotkeyCaptureActive(bool active);
    bool hasShownModelDownloadPrompt() const { return hasShownModelDownloadPrompt_; }
    bool isCancelHotkeyRegistered() const { return isCancelHotkeyRegistered_; }
    const std::optional<QString>& hotkeyRegistrationIssueMessage() const
    {
        return hotkeyRegistrationIssueMessage_;
    }
    bool isRunningUnitTests() const { return isRunningUnitTests_; }

    // Setters and actions.
    void setHotkey(const DictationHotkey& hotkey);
    // For the translation pane, which saves the shortcut to its store first.
    void setTranslationHotkey(const std::optional<DictationHotkey>& hotkey);
    void syncTranslationHotkeyRegistration();
    void setRecordingMode(DictationRecordingMode mode);
    void setRecordingWindowStyle(RecordingWindowStyle style);
    void startHotkeyTest(double timeoutSeconds);
    void stopHotkeyTest();
    void promptForModelDownloadIfNeeded(bool force);
    void refreshDictationUXStateForAvailability();
    // The menu's start/stop entry.
    void toggleDictationFromMenu();

    // Key handlers; the registrar's callbacks reach them as queued calls.
    void handleHotkeyKeyDown();
    void handleHotkeyKeyUp();
    void handleTranslationHotkeyKeyUp();
    void handleHotkeyTrigger(ActiveCaptureKind kind, bool requiresHotkeyPressed);
    void handleCancelHotkeyKeyDown();

    // Start and stop of a capture.
    void startDictationIfAllowed(bool requiresHotkeyPressed,
                                 ActiveCaptureKind requestedCaptureKind);
    void stopDictation(bool triggerTranscriptionJob, bool discardSessionRecording,
                       bool preserveSessionRecording);

    // Escape is held only while this is true; meetings never hold it.
    bool shouldKeepCancelHotkeyRegistered() const;
    void registerCancelHotkeyIfNeeded();
    void unregisterCancelHotkeyIfNeeded();

    // Pure helpers.
    static std::optional<QString> normalizedProviderAPIKey(const std::optional<QString>& key);
    static LiveTranslationMode normalizedLiveTranslationMode(const LiveTranslationMode& mode);
    static QString defaultTranslationSessionTitle(const QDateTime& startedAt,
                                                  const LiveTranslationMode& mode);
    static std::optional<QString>
    largestAvailableModelID(const std::vector<DictationModelOption>& availableModels);
    std::optional<QString> largestAvailableModelID() const;
    static double modelSizeInMegabytes(const QString& sizeDescription);
    static const std::map<QString, QString>& knownAutoSessionSourceSuffixByBundleIdentifier();

signals:
    void menuStateChanged();
    void hotkeyStateChanged(); // shortcuts, their warnings, the shortcut test
    void settingsChanged();    // modes, window style, checklist progress
    void modelStateChanged();  // model list, active model, warm-up
    void statusChanged();      // dictation status and the recovery warning

private:
    // Start-up, in order.
    void runLocalStateRecovery();
    void loadPersistedSettings();
    void resolveProcessingModeAtStart();
    void loadModels();
    void writeBackActiveModelID(const std::optional<QString>& persistedActiveModelID);
    void scheduleDeferredInitialModelWarmUp();
    void scheduleDeferredInitialModelDownloadPrompt();
    void warmUpActiveModelIfNeeded();

    void registerHotkey();
    void startStartTask(ActiveCaptureKind kind, bool requiresHotkeyPressed);
    // Wraps a handler so that a registrar callback only queues it, holding `this` weakly.
    std::function<void()> queued(void (DictationMenuController::*handler)());
    void setDictationUXState(const DictationUXState& state);
    void setMenuRecordingState(DictationRecordingState state);
    void markHotkeyTestSucceeded();

    Dependencies dependencies_;
    bool isRunningUnitTests_ = false;

    DictationMenuState menuState_;
    DictationHotkey hotkey_ = DictationHotkey::defaultDictationHotkey();
    std::optional<DictationHotkey> translationHotkey_;
    DictationRecordingMode recordingMode_ = DictationRecordingMode::pushToHold;
    DictationProcessingMode processingMode_ = DictationProcessingMode::offline;
    RecordingWindowStyle recordingWindowStyle_ = RecordingWindowStyle::classic;
    std::optional<QString> hotkeyWarningMessage_;
    std::optional<QString> translationHotkeyWarningMessage_;
    HotkeyTestState hotkeyTestState_ = HotkeyTestState::idle;
    OnboardingChecklistProgress onboardingChecklistProgress_;
    std::optional<QString> localStateRecoveryWarningMessage_;
    ModelDownloadState modelDownloadState_;
    bool isActiveModelPreloaded_ = false;
    DictationUXState dictationUXState_;

    std::optional<ActiveCaptureKind> activeCaptureKind_;
    std::optional<QDateTime> activeRecordingStartedAt_;
    std::optional<DictationProcessingMode> deferredRequestedProcessingMode_;
    std::optional<QString> hotkeyRegistrationIssueMessage_;
    std::optional<QString> warmedModelID_;
    QTimer* hotkeyTestTimeoutTimer_ = nullptr;
    bool isHotkeyPressed_ = false;
    bool isHotkeyCaptureActive_ = false;
    bool isCancelHotkeyRegistered_ = false;
    bool hasShownModelDownloadPrompt_ = false;
    bool isTranscriptionInProgress_ = false;
    bool isShowingTranscriptionResult_ = false;
    bool isRecordingWindowDismissedByEscape_ = false;
};

} // namespace rezuror
