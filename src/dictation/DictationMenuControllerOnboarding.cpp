// Ready checks, the setup centre and the onboarding presets: the controller builds their
// input from its own state and carries out what they ask for through its ordinary setters.
#include "dictation/DictationMenuController.h"

#include "audio/MicrophonePermissionControlling.h"
#include "audio/SystemSettingsOpening.h"
#include "delivery/AccessibilityDependentSettingsModel.h"
#include "dictation/AppSettingsWindowOpening.h"
#include "onboarding/OnboardingChecklistProgressStoring.h"
#include "onboarding/OnboardingPresetResolver.h"
#include "refinement/CLIAgentSettingsStoring.h"

#include <QPointer>

namespace rezuror {

namespace {

// Collects settings, permissions and model state into plain inputs for the ready check, setup
// centre and readiness builders, then removes from the results the buttons this desktop cannot
// serve. A chosen fix goes either to a controller method or to the optional system settings
// opener. Presets revolve around a settings snapshot: its version decides whether a preview is
// still current, and reading it before and after each write tells whether the setting really
// moved. Commands run in the order of the preview, each with an outcome of its own, and the
// outcomes are then summed up in one status.
const QString stalePreviewReason =
    QStringLiteral("Settings changed; review this preset again before applying.");
// Given when a preset proposes a local selection that names no model.
const QString missingLocalModelReason = QStringLiteral("Requires downloaded local model");
// A setting whose owner is not part of this program yet: it keeps its value.
const QString settingNotAvailableReason =
    QStringLiteral("This setting is not available in this version.");

// The desktop page a fix opens; none for the fixes the program carries out itself.
std::optional<SystemSettingsPage> settingsPageOf(ReadyCheckAction action)
{
    switch (action) {
    case ReadyCheckAction::openMicrophonePrivacySettings:
        return SystemSettingsPage::microphonePrivacy;
    case ReadyCheckAction::openScreenRecordingPrivacySettings:
        return SystemSettingsPage::screenRecordingPrivacy;
    case ReadyCheckAction::openSoundInputSettings:
        return SystemSettingsPage::soundInput;
    // Listed one by one instead of under a default, so that a compiler with switch warnings points
    // here when an action is added.
    case ReadyCheckAction::requestMicrophonePermission:
    case ReadyCheckAction::openModelDownload:
    case ReadyCheckAction::reregisterHotkey:
    case ReadyCheckAction::openAppSettings:
        break;
    }
    return std::nullopt;
}

// The same mapping for the setup centre's own set of actions. Requests for a permission have no
// page, which canOpenSettingsPageOf takes as something the program can always do.
std::optional<SystemSettingsPage> settingsPageOf(SetupCenterAction action)
{
    switch (action) {
    case SetupCenterAction::openMicrophonePrivacySettings:
        return SystemSettingsPage::microphonePrivacy;
    case SetupCenterAction::openScreenRecordingPrivacySettings:
        return SystemSettingsPage::screenRecordingPrivacy;
    case SetupCenterAction::openNotificationSettings:
        return SystemSettingsPage::notifications;
    case SetupCenterAction::requestMicrophonePermission:
    case SetupCenterAction::openModelSettings:
    case SetupCenterAction::requestAccessibilityPermission:
    case SetupCenterAction::requestScreenRecordingPermission:
    case SetupCenterAction::requestNotificationPermission:
    case SetupCenterAction::toggleAnalytics:
        break;
    }
    return std::nullopt;
}

} // namespace

// Ready checks.

ReadyCheckState DictationOnboardingRuntime::readyCheckState() const
{
    ReadyCheckState state;
    // Asked of the system at every read, not a published copy.
    state.microphonePermissionStatus =
        controller_.dependencies_.microphonePermissionController->currentStatus();
    // This status is the controller's stored copy, unlike the microphone status above, so it is
    // only as recent as the last update of that field.
    state.screenRecordingPermissionStatus = controller_.screenRecordingPermissionStatus_;
    state.hasMicrophoneInputDevices = !controller_.availableMicrophoneInputDevices_.empty();
    state.microphoneInputWarningMessage = controller_.microphoneInputWarningMessage_;
    state.activeMicrophoneInputID = controller_.activeMicrophoneInputID_;
    state.selectedMicrophoneCaptureInputID = controller_.selectedMicrophoneCaptureInputID();
    state.selectedMicrophoneCaptureInputName = controller_.selectedMicrophoneCaptureInputName();
    state.activeMicrophoneInputName = controller_.activeMicrophoneInputName();
    state.hotkeyRegistrationIssueMessage = controller_.hotkeyRegistrationIssueMessage_;
    state.hotkeyWarningMessage = controller_.hotkeyWarningMessage_;
    state.hotkeyDisplayString = controller_.hotkeyDisplayString();
    // The setup centre and the readiness presentation ask this same question, which keeps the
    // three views in agreement about a missing model.
    state.recordingIsBlockedByMissingLocalModel =
        controller_.currentRecordingIsBlockedByMissingLocalModel();
    // Counts records of any health, so a model whose file is damaged still makes this true.
    state.hasDownloadedModelRecords =
        !controller_.modelDownloadState_.downloadedModelRecords.empty();
    state.dictationModelDescription =
        controller_.modelSelectionDisplayDescription(controller_.dictationModelSelection_);
    state.meetingModelDescription =
        controller_.modelSelectionDisplayDescription(controller_.meetingModelSelection_);
    state.lastStartupErrorMessage = controller_.lastStartupErrorMessage_;
    state.lastStartupRecoveryActionTitle = controller_.lastStartupRecoveryActionTitle_;
    state.lastStartupRecoveryAction = controller_.lastStartupRecoveryAction_;
    return state;
}

std::vector<ReadyCheckItem> DictationMenuController::readyCheckItems() const
{
    // The qualified name reaches the free function that builds the rows. Unqualified, the name
    // would find this member, which takes no argument, and the call would not compile.
    std::vector<ReadyCheckItem> items = rezuror::readyCheckItems(onboarding_.readyCheckState());
    // The row still says what is wrong; only the button that would do nothing goes.
    for (ReadyCheckItem& item : items) {
        // Action and title are cleared together, so no row is left with a title for a button that
        // is gone.
        if (item.action && !canPerformReadyCheckAction(*item.action)) {
            item.action.reset();
            item.actionTitle.reset();
        }
    }
    return items;
}

// Only an action that opens a desktop page can be turned down here; one without a page is reported
// as possible, whatever its later outcome.
bool DictationMenuController::canPerformReadyCheckAction(ReadyCheckAction action) const
{
    return onboarding_.canOpenSettingsPageOf(settingsPageOf(action));
}

bool DictationMenuController::canPerformSetupCenterAction(SetupCenterAction action) const
{
    return onboarding_.canOpenSettingsPageOf(settingsPageOf(action));
}

// Three cases: no page needed is fine, a page without an opener is not, and otherwise the opener
// decides for that very page.
bool DictationOnboardingRuntime::canOpenSettingsPageOf(std::optional<SystemSettingsPage> page) const
{
    return !page || (controller_.dependencies_.systemSettingsOpener &&
                     controller_.dependencies_.systemSettingsOpener->canOpen(*page));
}

// Asks for microphone access if the system has not decided yet; with a decision already made it
// only refreshes the dictation state.
void DictationMenuController::requestMicrophonePermission()
{
    MicrophonePermissionControlling& permission = *dependencies_.microphonePermissionController;
    // The desktop asks only while nothing is decided.
    if (permission.currentStatus() != MicrophonePermissionStatus::notDetermined) {
        // The decision may have been made in the desktop settings since the last refresh, so the
        // state is brought up to date even though nothing is asked.
        refreshDictationUXStateForAvailability();
        return;
    }
    // The answer can arrive long after this call, when the controller may no longer exist.
    QPointer<DictationMenuController> self(this);
    // The answer itself is not used: granted or refused, the state is refreshed in the same way.
    permission.requestAccess([self](bool) {
        if (self)
            self->refreshDictationUXStateForAvailability();
    });
}

// Carries out the fix behind a ready check row. Desktop pages go through the opener, the others
// through the controller's own methods or dependencies.
void DictationMenuController::performReadyCheckAction(ReadyCheckAction action)
{
    SystemSettingsOpening* opener = dependencies_.systemSettingsOpener;
    switch (action) {
    case ReadyCheckAction::requestMicrophonePermission: {
        QPointer<DictationMenuController> self(this);
        // Queued instead of called directly, so the permission request starts only after the
        // handler that triggered it has returned to the event loop.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->requestMicrophonePermission();
            },
            Qt::QueuedConnection);
        return;
    }
    case ReadyCheckAction::openMicrophonePrivacySettings:
        // Without an opener the action quietly does nothing. readyCheckItems has already taken the
        // button away in that case, so this matters only to other callers.
        if (opener)
            opener->openMicrophonePrivacySettings();
        return;
    case ReadyCheckAction::openScreenRecordingPrivacySettings:
        if (opener)
            opener->openScreenRecordingPrivacySettings();
        return;
    case ReadyCheckAction::openSoundInputSettings:
        if (opener)
            opener->openSoundInputSettings();
        return;
    case ReadyCheckAction::openModelDownload:
        promptForModelDownloadIfNeeded(true);
        return;
    case ReadyCheckAction::reregisterHotkey:
        hotkeys_.registerHotkey();
        return;
    case ReadyCheckAction::openAppSettings:
        // Used without a null check: unlike the system settings opener, this dependency has to be
        // supplied.
        dependencies_.appSettingsOpener->openAppSettings();
        return;
    }
}

// Nothing is stored for this. The answer comes from the event log at each call, so it holds only
// while the log still has a successful entry.
bool DictationMenuController::hasCompletedFirstDictation() const
{
    return std::ranges::any_of(dictationEventLogEntries(), [](const DictationEventLogEntry& entry) {
        return entry.status == DictationEventStatus::success;
    });
}

void DictationMenuController::setOnboardingChecklistDismissed(bool dismissed)
{
    // Setting the value it already has neither signals nor writes to the store.
    if (onboardingChecklistProgress_.isChecklistDismissed == dismissed)
        return;
    onboardingChecklistProgress_.isChecklistDismissed = dismissed;
    // Memory is changed first, then listeners are told, then the store is written; a listener
    // reading the progress back already sees the new value.
    emit settingsChanged();
    dependencies_.onboardingChecklistProgressStore->saveOnboardingChecklistProgress(
        onboardingChecklistProgress_);
}

// Puts the whole progress back to its default-constructed state, not just the dismissed flag.
void DictationMenuController::resetOnboardingChecklistProgress()
{
    // Written even when it already was the default.
    onboardingChecklistProgress_ = {};
    emit settingsChanged();
    dependencies_.onboardingChecklistProgressStore->saveOnboardingChecklistProgress(
        onboardingChecklistProgress_);
}

// Setup centre.

std::vector<SetupCenterCloudRoute> DictationOnboardingRuntime::setupCenterCloudRoutes() const
{
    // Lists the cloud services in real use, in the order dictation, meeting, notes. A cloud
    // selection that cannot be used at present adds no route. With both selections usable and
    // notes set to cloud there are three entries, the last two naming the same provider and model.
    std::vector<SetupCenterCloudRoute> routes;
    // Dereferences provider and model without a check, so it may be called only for a selection
    // that has passed isCloud.
    const auto routeOf = [](SetupCenterCloudRoute::Kind kind,
                            const TranscriptionModelSelection& selection) {
        return SetupCenterCloudRoute{kind, displayName(*selection.provider()),
                                     displayName(*selection.model())};
    };
    // isCloud is tested first, so a local selection is never put to the cloud check.
    if (controller_.dictationModelSelection_.isCloud() &&
        controller_.processing_.canUseCloudSelection(controller_.dictationModelSelection_))
        routes.push_back(
            routeOf(SetupCenterCloudRoute::Kind::dictation, controller_.dictationModelSelection_));
    if (controller_.meetingModelSelection_.isCloud() &&
        controller_.processing_.canUseCloudSelection(controller_.meetingModelSelection_)) {
        routes.push_back(
            routeOf(SetupCenterCloudRoute::Kind::meeting, controller_.meetingModelSelection_));
        // Notes follow the meeting selection, so they go to the cloud only with it.
        if (controller_.notesTranscriptionBackend_ == NotesTranscriptionBackend::cloud)
            routes.push_back(
                routeOf(SetupCenterCloudRoute::Kind::notes, controller_.meetingModelSelection_));
    }
    return routes;
}

SetupCenterPresentationInput DictationOnboardingRuntime::setupCenterPresentationInput() const
{
    SetupCenterPresentationInput input;
    // Read from the system at this moment, as in readyCheckState; the screen recording and
    // notification statuses below are stored copies.
    input.microphonePermissionStatus =
        controller_.dependencies_.microphonePermissionController->currentStatus();
    input.microphoneInputWarningMessage = controller_.microphoneInputWarningMessage_;
    input.modelRequiresDownload = controller_.currentRecordingIsBlockedByMissingLocalModel();
    // Without an active model the name keeps its initial value, and no lookup is made.
    if (controller_.modelDownloadState_.activeModelID)
        input.activeLocalModelName = controller_.modelDownloadState_.modelDisplayName(
            *controller_.modelDownloadState_.activeModelID);
    input.dictationModelDisplayName =
        controller_.displayNameOfModelInUse(controller_.dictationModelSelection_);
    input.accessibilityPermissionStatus = controller_.accessibilityPermissionStatus();
    // The settings as the user asked for them, passed beside the permission status so that the
    // builder sees both the wish and whether it is allowed.
    input.intendedAccessibilitySettings = controller_.intendedAccessibilityDependentSettings();
    input.screenRecordingPermissionStatus = controller_.screenRecordingPermissionStatus_;
    input.meetingNotificationPermissionStatus = controller_.meetingNotificationPermissionStatus_;
    input.cloudSTTRoutes = setupCenterCloudRoutes();
    input.analyticsConsentEnabled = controller_.isAnalyticsEnabled();
    return input;
}

SetupCenterPresentation DictationMenuController::setupCenterPresentation() const
{
    SetupCenterPresentation presentation =
        SetupCenterPresentationBuilder::build(onboarding_.setupCenterPresentationInput());
    // A step keeps what it says; a fix that would open a page this desktop does not have goes.
    // Where the sound settings cannot be opened, checking system audio again stands in.
    for (SetupCenterStepPresentation& step : presentation.steps) {
        // Pairs of pointers into the step let one loop body edit the primary and the secondary
        // button in place.
        for (auto [action, title] : {std::pair{&step.primaryAction, &step.primaryActionTitle},
                                     std::pair{&step.secondaryAction, &step.secondaryActionTitle}}) {
            // Skips a button that has no action as well as one this desktop can carry out.
            if (!*action || canPerformSetupCenterAction(**action))
                continue;
            if (**action == SetupCenterAction::openScreenRecordingPrivacySettings) {
                *action = SetupCenterAction::requestScreenRecordingPermission;
                *title = QStringLiteral("Check System Audio");
            } else {
                action->reset();
                title->reset();
            }
        }
    }
    return presentation;
}

ReadinessPresentation DictationMenuController::readinessPresentation() const
{
    ReadinessPresentationInput input;
    input.uxState = dictationUXState_;
    input.dictationModelSelection = dictationModelSelection_;
    input.liveTranslationMode = liveTranslationMode_;
    input.accessibilityPermissionStatus = accessibilityPermissionStatus();
    input.intendedAccessibilitySettings = intendedAccessibilityDependentSettings();
    input.microphoneInputWarningMessage = microphoneInputWarningMessage_;
    // True in the recording state alone; any other recording state leaves the stop action off.
    input.actionAvailabilityShowsStopAction =
        menuState_.recordingState == DictationRecordingState::recording;
    input.modelRequiresDownload = currentRecordingIsBlockedByMissingLocalModel();
    input.inferenceWarningMessage = inferenceBackendWarningMessage_;
    input.localStateRecoveryWarningMessage = localStateRecoveryWarningMessage_;
    return ReadinessPresentationBuilder::build(input);
}

// Carries out the button of a setup step. For the pages that depend on the opener it keeps to the
// rule of performReadyCheckAction: no opener, no effect.
void DictationMenuController::performSetupCenterAction(SetupCenterAction action)
{
    SystemSettingsOpening* opener = dependencies_.systemSettingsOpener;
    switch (action) {
    case SetupCenterAction::requestMicrophonePermission:
        // Goes through the ready check action instead of asking directly, so the request is queued
        // in the same way.
        performReadyCheckAction(ReadyCheckAction::requestMicrophonePermission);
        return;
    case SetupCenterAction::openMicrophonePrivacySettings:
        if (opener)
            opener->openMicrophonePrivacySettings();
        return;
    case SetupCenterAction::openModelSettings:
        promptForModelDownloadIfNeeded(true);
        return;
    case SetupCenterAction::requestAccessibilityPermission:
        requestAccessibilityPermission();
        return;
    case SetupCenterAction::requestScreenRecordingPermission:
        requestScreenRecordingPermission();
        return;
    case SetupCenterAction::openScreenRecordingPrivacySettings:
        if (opener)
            opener->openScreenRecordingPrivacySettings();
        return;
    case SetupCenterAction::requestNotificationPermission:
        requestNotificationPermission();
        return;
    case SetupCenterAction::openNotificationSettings:
        if (opener)
            opener->openNotificationsSettings();
        return;
    case SetupCenterAction::toggleAnalytics:
        // The action carries no target value, so the new one is the opposite of what is in force
        // now. Performing it twice asks for the first value again.
        setAnalyticsEnabled(!isAnalyticsEnabled());
        return;
    }
}

AccessibilityPermissionStatus DictationMenuController::accessibilityPermissionStatus() const
{
    // The model is optional. Without it the permission counts as not granted, so callers need no
    // null check of their own.
    const auto* model = dependencies_.accessibilityDependentSettingsModel;
    return model ? model->permissionStatus() : AccessibilityPermissionStatus::notTrusted;
}

AccessibilityDependentSettings
DictationMenuController::intendedAccessibilityDependentSettings() const
{
    // Without the model the answer is a default-constructed set of settings. A preset comparing
    // against the snapshot then compares against those defaults.
    const auto* model = dependencies_.accessibilityDependentSettingsModel;
    return model ? model->intendedSettings() : AccessibilityDependentSettings{};
}

// Onboarding presets.

OnboardingPresetSettingsSnapshot
DictationMenuController::currentOnboardingPresetSettingsSnapshot() const
{
    // Serves two purposes: its version dates a preview, and its values judge what a command did. A
    // setting that a command can write must therefore be copied here; left out, it would read the
    // same before and after a write and be reported as unchanged.
    OnboardingPresetSettingsSnapshot snapshot;
    snapshot.recordingMode = recordingMode_;
    snapshot.processingMode = processingMode_;
    snapshot.dictationModelSelection = dictationModelSelection_;
    snapshot.meetingModelSelection = meetingModelSelection_;
    snapshot.meetingDetectionEnabled = meetingDetectionEnabled_;
    snapshot.meetingDetectionBehavior = meetingDetectionBehavior_;
    snapshot.meetingWindowAutoOpenOnSessionStart = meetingWindowSettings_.autoOpenOnSessionStart;
    snapshot.meetingCaptureScope = meetingCaptureSettings_.captureScope;
    snapshot.meetingCaptureIncludesMicrophone = meetingCaptureSettings_.includesMicrophone;
    snapshot.cloudSTTProvider = cloudSTTProvider_;
    snapshot.cloudSTTModel = cloudSTTModel_;
    snapshot.cloudSTTEnabled = cloudSTTEnabled_;
    snapshot.liveTranslationMode = liveTranslationMode_;
    snapshot.notesTranscriptionBackend = notesTranscriptionBackend_;
    // What the user asked for, not what the current trust allows.
    const AccessibilityDependentSettings intended = intendedAccessibilityDependentSettings();
    snapshot.contextEnabled = intended.isContextEnabled;
    snapshot.autoPasteEnabled = intended.isAutoPasteEnabled;
    snapshot.clipboardHistoryEnabled = clipboardHistoryEnabled();
    snapshot.clipboardHistoryRetentionPolicy = clipboardHistoryRetentionPolicy();
    snapshot.debugArtifactRetentionEnabled = debugArtifactRetentionEnabled();
    snapshot.saveDictationAudio = saveDictationAudioEnabled_;
    snapshot.saveMeetingAudio = saveMeetingAudioEnabled_;
    snapshot.analyticsEnabled = isAnalyticsEnabled();
    snapshot.dictationLanguage = dictationLanguage();
    // Loaded from the store on each call, so a save made by a preset command shows in the next
    // snapshot. Without a store the field keeps its default.
    if (dependencies_.cliAgentSettingsStore)
        snapshot.cliAgentSettings = dependencies_.cliAgentSettingsStore->loadCLIAgentSettings();
    // Only the presence of keys is recorded, not the keys themselves.
    snapshot.hasCurrentProviderAPIKey = hasProviderAPIKey_;
    const auto deepgram = providerAPIKeyPresenceByProvider_.find(CloudSTTProvider::deepgram);
    // A provider with no entry in the map counts as having no key. The iterator is tested first,
    // since reading through end would be undefined.
    snapshot.hasDeepgramAPIKey =
        deepgram != providerAPIKeyPresenceByProvider_.end() && deepgram->second;
    // A development fallback key counts as well as a saved one.
    snapshot.hasTranslationAPIKey =
        hasSavedTranslationAPIKey() || isUsingDevelopmentTranslationAPIKeyFallback();
    snapshot.accessibilityPermissionStatus = accessibilityPermissionStatus();
    snapshot.meetingNotificationPermissionStatus = meetingNotificationPermissionStatus_;
    snapshot.systemAudioPermissionStatus = screenRecordingPermissionStatus_;
    if (modelDownloadState_.activeModelID) {
        // The trimmed form is both checked and stored, so spaces around the id cannot make it
        // differ from the one that was tested. An id that is no longer selectable leaves the field
        // empty.
        const QString trimmed = modelDownloadState_.activeModelID->trimmed();
        if (modelDownloadState_.isModelSelectable(trimmed))
            snapshot.activeOfflineModelID = trimmed;
    }
    // Derived from the id instead of being determined separately, so the two fields cannot
    // contradict each other.
    snapshot.isActiveOfflineModelUsable = snapshot.activeOfflineModelID.has_value();
    return snapshot;
}

OnboardingPresetApplyResult
DictationMenuController::applyOnboardingPreset(const OnboardingPresetPreview& preview)
{
    OnboardingPresetApplyResult result;
    result.presetID = preview.presetID;
    const OnboardingPresetSettingsSnapshot before = currentOnboardingPresetSettingsSnapshot();
    // The preview was worked out from an earlier snapshot. If a setting that counts towards the
    // version has changed since, its commands may no longer fit, so all of them are refused
    // together.
    if (OnboardingPresetResolver::snapshotVersion(before) != preview.snapshotVersion) {
        // Nothing is written: the user reviews the preset again.
        for (const auto& command : preview.orderedCommands)
            result.commandResults.push_back(
                {command, OnboardingPresetCommandOutcome::blocked(stalePreviewReason)});
        // Nothing was written on this path, so the snapshot from the start is also the final one
        // and need not be read again.
        result.finalSnapshot = before;
        result.aggregateStatus = OnboardingPresetApplyStatus::stalePreview;
        return result;
    }
    // In preview order; a blocked command does not stop the ones after it.
    for (const auto& command : preview.orderedCommands)
        result.commandResults.push_back(
            {command, onboarding_.applyOnboardingPresetCommand(command)});
    // Read anew after the last command, so it shows what the setters really left behind, including
    // side effects on other settings.
    result.finalSnapshot = currentOnboardingPresetSettingsSnapshot();

    using Kind = OnboardingPresetCommandOutcome::Kind;
    const auto any = [&](auto predicate) {
        return std::ranges::any_of(result.commandResults,
                                   [&](const auto& r) { return predicate(r.outcome.kind); });
    };
    // Only blocked commands and missing API keys count against the result. Changed, unchanged and
    // blocked together give partiallyApplied; unchanged and blocked give blocked. If everything
    // was unchanged, mere guidance or waiting for a system prompt, the status is applied, and so
    // it is for a preview without commands.
    if (any([](Kind k) { return k == Kind::blocked || k == Kind::requiresAPIKey; }))
        result.aggregateStatus = any([](Kind k) { return k == Kind::changed; })
                                     ? OnboardingPresetApplyStatus::partiallyApplied
                                     : OnboardingPresetApplyStatus::blocked;
    else
        result.aggregateStatus = OnboardingPresetApplyStatus::applied;
    return result;
}

OnboardingPresetCommandOutcome DictationOnboardingRuntime::applyOnboardingPresetCommand(
    const OnboardingPresetApplicationCommand& command)
{
    using ID = OnboardingPresetSettingID;
    using GateKind = OnboardingPresetGate::Kind;
    using Outcome = OnboardingPresetCommandOutcome;

    // The preview already decided that this command writes nothing. The gate explains why, and the
    // outcome is made from it without touching a setting.
    if (!command.willWrite) {
        switch (command.gate.kind) {
        case GateKind::requiresProviderAPIKey:
            return Outcome::requiresAPIKey(command.gate);
        case GateKind::requiresSystemAudioPermission:
        case GateKind::requiresNotificationPermission:
        case GateKind::requiresAccessibilityPermission:
            // Only reports that a prompt is to be expected; no permission is requested here.
            return Outcome::willTriggerSystemPrompt(command.gate);
        case GateKind::none:
            return Outcome::of(Outcome::Kind::guidanceOnly);
        case GateKind::requiresTranslationAPIKey:
        case GateKind::requiresOfflineModel:
        case GateKind::requiresStyleEngine:
        case GateKind::requiresCLIAgentSelection:
            return Outcome::blocked(command.gate.displayDescription());
        }
    }
    // Second guard, for commands that are marked for writing: a guidance setting or a guidance
    // value has nothing to store.
    if (isGuidanceSettingID(command.settingID) ||
        std::holds_alternative<OnboardingPresetGuidance>(command.proposedValue))
        return Outcome::of(Outcome::Kind::guidanceOnly);

    // Read just before the write and not taken from the snapshot in applyOnboardingPreset, because
    // an earlier command of the same preset may already have moved this setting.
    const auto before =
        controller_.currentOnboardingPresetSettingsSnapshot().value(command.settingID);
    const OnboardingPresetValue& value = command.proposedValue;
    // The value's case must be the setting's own; anything else is only guidance.
    const auto as = [&]<typename T>(std::type_identity<T>) -> const T* {
        // Yields null when the value holds another type; nothing is converted. The type_identity
        // argument carries the wanted type, which spares the callers the clumsy syntax for naming
        // a lambda's template argument.
        return std::get_if<T>(&value);
    };
    // For settings whose optional dependency was not supplied. The value read before is compared
    // with the proposal, so a preset that asks for what is already there is not refused.
    const auto notAvailable = [&] {
        // Nothing can write it yet: already as proposed is fine, anything else is refused.
        return before == value ? Outcome::of(Outcome::Kind::unchanged)
                               : Outcome::blocked(settingNotAvailableReason);
    };

    // A case that ends in break has made its write and goes on to the comparison at the bottom. A
    // case that returns has written nothing. A new case must keep to this, or its outcome will be
    // wrong.
    switch (command.settingID) {
    case ID::recordingMode:
        if (const auto* mode = as(std::type_identity<DictationRecordingMode>{}))
            controller_.setRecordingMode(*mode);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    case ID::processingMode:
        if (const auto* mode = as(std::type_identity<DictationProcessingMode>{}))
            controller_.setProcessingMode(*mode);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    case ID::dictationModelSelection:
    case ID::meetingModelSelection: {
        // Dictation and meeting share the type check and the test for an empty local model; only
        // the setter differs.
        const auto* selection = as(std::type_identity<TranscriptionModelSelection>{});
        if (!selection)
            return Outcome::of(Outcome::Kind::guidanceOnly);
        // An empty local model is never written over the user's choice.
        if (isEmptyOfflineSelection(*selection))
            return Outcome::blocked(missingLocalModelReason);
        if (command.settingID == ID::dictationModelSelection)
            controller_.setDictationModelSelection(*selection);
        else
            controller_.setMeetingModelSelection(*selection);
        break;
    }
    // A plain bool. Several settings share this type, so the type check cannot tell them apart and
    // the setting id alone picks the setter.
    case ID::meetingDetectionEnabled:
        if (const auto* enabled = as(std::type_identity<bool>{}))
            controller_.setMeetingDetectionEnabled(*enabled);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    case ID::meetingWindowAutoOpenOnSessionStart:
        if (const auto* autoOpen = as(std::type_identity<bool>{}))
            controller_.setMeetingWindowAutoOpenOnSessionStart(*autoOpen);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    // How detection behaves is a command apart from switching it on, so a preset may change one
    // and leave the other.
    case ID::meetingDetectionBehavior:
        if (const auto* behavior = as(std::type_identity<MeetingDetectionBehavior>{}))
            controller_.setMeetingDetectionBehavior(*behavior);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    case ID::meetingCaptureScope:
        if (const auto* scope = as(std::type_identity<MeetingCaptureScope>{}))
            controller_.setMeetingCaptureScope(*scope);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    case ID::meetingCaptureIncludesMicrophone:
        if (const auto* includes = as(std::type_identity<bool>{}))
            controller_.setMeetingCaptureIncludesMicrophone(*includes);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    case ID::liveTranslationMode:
        if (const auto* mode = as(std::type_identity<LiveTranslationMode>{}))
            controller_.setLiveTranslationMode(*mode);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    // Provider, model and the enabled switch arrive as separate commands. They are applied in the
    // order the preview lists them, and each is judged on its own setting.
    case ID::cloudSTTProvider:
        if (const auto* provider = as(std::type_identity<CloudSTTProvider>{}))
            controller_.setCloudSTTProvider(*provider);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    case ID::cloudSTTModel:
        if (const auto* model = as(std::type_identity<CloudSTTModel>{}))
            controller_.setCloudSTTModel(*model);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    case ID::cloudSTTEnabled:
        if (const auto* enabled = as(std::type_identity<bool>{}))
            controller_.setCloudSTTEnabled(*enabled);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    case ID::notesTranscriptionBackend:
        if (const auto* backend = as(std::type_identity<NotesTranscriptionBackend>{}))
            controller_.setNotesTranscriptionBackend(*backend);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    // Both switches live in one settings object owned by the accessibility model, so they are
    // changed through a request for the whole object.
    case ID::contextEnabled:
    case ID::outputAutoPasteEnabled: {
        const auto* enabled = as(std::type_identity<bool>{});
        if (!enabled)
            return Outcome::of(Outcome::Kind::guidanceOnly);
        auto* model = controller_.dependencies_.accessibilityDependentSettingsModel;
        if (!model)
            return notAvailable();
        // Starts from what the user already intends, so the other switch survives. With context on
        // and auto-paste off, a command to turn auto-paste on requests both on.
        AccessibilityDependentSettings requested = model->intendedSettings();
        if (command.settingID == ID::contextEnabled)
            requested.isContextEnabled = *enabled;
        else
            requested.isAutoPasteEnabled = *enabled;
        // The snapshot reads the intended settings, so the outcome shows whether the intention
        // changed, not whether the permission lets it take effect.
        model->requestSettingsChange(requested);
        break;
    }
    case ID::clipboardHistoryEnabled:
        if (const auto* enabled = as(std::type_identity<bool>{}))
            controller_.setClipboardHistoryEnabled(*enabled);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    case ID::clipboardHistoryRetentionPolicy:
        if (const auto* policy = as(std::type_identity<ClipboardHistoryRetentionPolicy>{}))
            controller_.setClipboardHistoryRetentionPolicy(*policy);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    case ID::debugArtifactRetentionEnabled:
        if (const auto* enabled = as(std::type_identity<bool>{}))
            controller_.setDebugArtifactRetentionEnabled(*enabled);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    // Dictation and meeting audio are kept or dropped independently, each with its own command and
    // setter.
    case ID::audioArtifactRetentionSaveDictationAudio:
        if (const auto* enabled = as(std::type_identity<bool>{}))
            controller_.setSaveDictationAudioEnabled(*enabled);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    case ID::audioArtifactRetentionSaveMeetingAudio:
        if (const auto* enabled = as(std::type_identity<bool>{}))
            controller_.setSaveMeetingAudioEnabled(*enabled);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    // Sets the proposed value outright, whereas the setup centre's action flips the current one;
    // applying a preset again therefore does not undo it.
    case ID::analyticsEnabled:
        if (const auto* enabled = as(std::type_identity<bool>{}))
            controller_.setAnalyticsEnabled(*enabled);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    case ID::dictationLanguage:
        if (const auto* language = as(std::type_identity<DictationLanguage>{}))
            controller_.setDictationLanguage(*language);
        else
            return Outcome::of(Outcome::Kind::guidanceOnly);
        break;
    case ID::cliAgentSettings: {
        const auto* settings = as(std::type_identity<CLIAgentSettings>{});
        if (!settings)
            return Outcome::of(Outcome::Kind::guidanceOnly);
        // Without a store the snapshot holds default settings, so a proposal equal to those
        // defaults counts as unchanged and any other is blocked.
        if (!controller_.dependencies_.cliAgentSettingsStore)
            return notAvailable();
        // Goes straight to the store, without a controller setter. The snapshot below loads the
        // settings back, so the comparison sees what the store returns.
        controller_.dependencies_.cliAgentSettingsStore->saveCLIAgentSettings(*settings);
        break;
    }
    // No setter belongs to these ids. They are named so that the switch covers them, whether or
    // not the guard above has already answered.
    case ID::setupProviderAPIKey:
    case ID::setupTranslationAPIKey:
    case ID::setupSystemAudioPermission:
    case ID::setupAccessibilityPermission:
    case ID::setupNotificationPermission:
    case ID::setupOfflineModel:
    case ID::styleProfile:
        return Outcome::of(Outcome::Kind::guidanceOnly);
    }
    // What moved is what counts, not what was proposed: a setter may normalise or refuse.
    const auto after =
        controller_.currentOnboardingPresetSettingsSnapshot().value(command.settingID);
    // A proposal equal to the current value ends as unchanged, and so does one the setter refused.
    // A value the setter adjusted counts as changed as soon as it differs from the one before.
    return before == after ? Outcome::of(Outcome::Kind::unchanged)
                           : Outcome::of(Outcome::Kind::changed);
}

} // namespace rezuror
