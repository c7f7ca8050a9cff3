/*
 * Copies the dictation controller's published state into the tray menu's own state and sends the
 * menu's capture and account commands back to the controller. The controller's signals lead to
 * refresh(), which compares the state shown with the current one and asks the throttle for an
 * update; the throttle calls apply(), which hands the menu a new state. Finding the application in
 * front is costly, so a flag shared by these steps remembers whether the next apply() must do it.
 * Fields the controller does not own wait in `base_` and pass through the mapping unchanged.
 */
#include "ui/MenuBarControllerBinding.h"

#include "dictation/DictationMenuController.h"
#include "platform/workspace/FrontmostApplicationWatch.h"
#include "ui/MenuBarMenu.h"

namespace rezuror {

namespace {

// No capture stays no capture: an empty kind maps to an empty one, not to dictation.
std::optional<MenuBarCaptureKind> menuCaptureKind(const std::optional<ActiveCaptureKind>& kind)
{
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    case ActiveCaptureKind::dictation:
        return MenuBarCaptureKind::dictation;
    case ActiveCaptureKind::translation:
        return MenuBarCaptureKind::translation;
    case ActiveCaptureKind::meeting:
        return MenuBarCaptureKind::meeting;
    }
    return std::nullopt;
}

// Saving a key reads as testing it, so the menu has one busy state for both.
MenuBarProviderAPIKeyStatus::Kind menuKeyStatusKind(ProviderAPIKeyStatus::Kind kind)
{
    switch (kind) {
    case ProviderAPIKeyStatus::Kind::idle:
        return MenuBarProviderAPIKeyStatus::Kind::idle;
    case ProviderAPIKeyStatus::Kind::testing:
    case ProviderAPIKeyStatus::Kind::saving:
        return MenuBarProviderAPIKeyStatus::Kind::testing;
    case ProviderAPIKeyStatus::Kind::success:
        return MenuBarProviderAPIKeyStatus::Kind::success;
    case ProviderAPIKeyStatus::Kind::failure:
        return MenuBarProviderAPIKeyStatus::Kind::failure;
    }
    return MenuBarProviderAPIKeyStatus::Kind::idle;
}

// The kind counts only while recording. An empty kind compares unequal to either enumerator, so
// without a capture, or with a meeting that is not recording, the title is the dictation one.
QString stopActionTitle(const std::optional<ActiveCaptureKind>& kind, bool recording)
{
    if (recording && kind == ActiveCaptureKind::meeting)
        return QStringLiteral("Stop Meeting Recording");
    if (recording && kind == ActiveCaptureKind::translation)
        return QStringLiteral("Stop Translation");
    return QStringLiteral("Stop Dictation");
}

} // namespace

// Carries over the kind alone; a value outside the enumerators reads as signed out.
MenuBarAuthState menuBarAuthState(const AuthState& state)
{
    switch (state.kind) {
    case AuthState::Kind::loading:
        return MenuBarAuthState::loading;
    case AuthState::Kind::signedOut:
        return MenuBarAuthState::signedOut;
    case AuthState::Kind::signingIn:
        return MenuBarAuthState::signingIn;
    case AuthState::Kind::awaitingOTPVerification:
        return MenuBarAuthState::awaitingOTPVerification;
    case AuthState::Kind::signedIn:
        return MenuBarAuthState::signedIn;
    case AuthState::Kind::error:
        return MenuBarAuthState::error;
    }
    return MenuBarAuthState::signedOut;
}

// Starts from `base` and overwrites what the controller publishes, so a field not assigned here,
// such as canCheckForUpdates, keeps the caller's value. A new menu field that comes from the
// controller needs its own line here, or it stays at the value in `base`.
MenuBarMenuState menuBarMenuState(const DictationMenuController& controller, MenuBarMenuState base,
                                  FrontApplication frontApplication,
                                  platform::FrontmostApplicationWatch* frontmostApplication)
{
    MenuBarMenuState state = std::move(base);
    const bool recording =
        controller.menuState().recordingState == DictationRecordingState::recording;
    // The menu knows two cases here: whatever is not recording reads as idle.
    state.recordingState = recording ? MenuBarRecordingState::recording : MenuBarRecordingState::idle;
    state.currentRecordingIsBlockedByMissingLocalModel =
        controller.currentRecordingIsBlockedByMissingLocalModel();
    state.modelDownloadState = controller.modelDownloadState();
    state.modelBatteryImpactWarningMessage = controller.modelBatteryImpactWarningMessage();
    state.inferenceBackendWarningMessage = controller.inferenceBackendWarningMessage();
    state.resourceGuardrailWarningMessage = controller.resourceGuardrailWarningMessage();
    state.localStateRecoveryWarningMessage = controller.localStateRecoveryWarningMessage();
    state.localDataSaveWarningMessage = controller.localDataSaveWarningMessage();
    state.processingMode = controller.processingMode();
    state.activeInferenceBackend = controller.activeInferenceBackend();
    state.idleMemoryFootprintBytes = controller.idleMemoryFootprintBytes();
    state.peakTranscriptionMemoryFootprintBytes = controller.peakTranscriptionMemoryFootprintBytes();
    state.lastScheduledTranscriptionMode = controller.lastScheduledTranscriptionMode();
    const ProviderAPIKeyStatus& keyStatus = controller.providerAPIKeyStatus();
    state.providerAPIKeyStatus = {menuKeyStatusKind(keyStatus.kind), keyStatus.message};
    state.liveTranslationMode = controller.liveTranslationMode();
    state.liveFeedback = controller.liveFeedback();
    state.activeCaptureKind = menuCaptureKind(controller.activeCaptureKind());
    state.isMeetingWindowVisible = controller.isMeetingWindowVisible();
    state.stopActionTitle = stopActionTitle(controller.activeCaptureKind(), recording);
    state.requiresAuthGate = controller.requiresAuthGate();
    // A start the controller would refuse is offered disabled, with the refusal's words.
    state.translationUnavailableReason = controller.translationUnavailableReason();
    state.meetingRecordingUnavailableReason = controller.meetingRecordingUnavailableReason();
    // With `keep`, the name that came in with `base` passes through. A look-up replaces it with
    // the controller's answer, whatever that is, so an old name does not outlive its application.
    if (frontApplication == FrontApplication::lookUp)
        state.resolvedMeetingAppDisplayName =
            frontmostApplication ? controller.resolvedMeetingAppDisplayNameForManualRecording(
                                       frontmostApplication->frontmostApplication())
                                 : controller.resolvedMeetingAppDisplayNameForManualRecording();
    state.authState = menuBarAuthState(controller.authState());
    return state;
}

namespace {

// Whether the menu would only move its level bars or a download's progress.
bool differsOnlyInLiveValues(const MenuBarMenuState& shown, const MenuBarMenuState& next)
{
    // Equal states are no live change either. A signal that alters nothing the menu shows
    // therefore counts as "any other change" in refresh() and leads to a new look-up.
    if (shown == next)
        return false;
    // Works on a copy of the next state with the live values set back to the shown ones. If the
    // level went from 0.2 to 0.5 and nothing else moved, the copy equals `shown`; if a warning
    // appeared as well, the copy still differs and the change is not a live one.
    MenuBarMenuState moved = next;
    moved.liveFeedback.level = shown.liveFeedback.level;
    moved.liveFeedback.elapsedSeconds = shown.liveFeedback.elapsedSeconds;
    // The download state is set back only when its progress alone moved. A download that starts,
    // ends or fails keeps its difference and fails the comparison below.
    if (ModelDownloadState::differsOnlyInDownloadProgress(shown.modelDownloadState,
                                                          next.modelDownloadState))
        moved.modelDownloadState = shown.modelDownloadState;
    return moved == shown;
}

} // namespace

// The controller and the menu are held by reference and the watch by plain pointer; none of them
// is owned here, so the controller and the menu must outlive this object's updates.
MenuBarControllerBinding::MenuBarControllerBinding(
    DictationMenuController& controller, MenuBarMenu& menu, QObject* parent,
    platform::FrontmostApplicationWatch* frontmostApplication)
    : QObject(parent), controller_(controller), menu_(menu),
      frontmostApplication_(frontmostApplication), throttle_([this] { apply(); })
{
    if (frontmostApplication_) {
        connect(frontmostApplication_, &platform::FrontmostApplicationWatch::frontmostApplicationChanged,
                this, [this] {
                    // The controller's state has not changed, so comparing states would not reveal
                    // this event. The flag is set before the request because apply() reads it, and
                    // the request may lead there directly.
                    lookUpFrontApplication_ = true;
                    throttle_.request(false);
                });
    }
    // The braced list deduces a single pointer type, so the signals in it must share one
    // signature; a signal with other parameters needs its own connect.
    for (auto signal :
         {&DictationMenuController::menuStateChanged, &DictationMenuController::settingsChanged,
          &DictationMenuController::modelStateChanged, &DictationMenuController::statusChanged,
          &DictationMenuController::resourceUsageChanged,
          &DictationMenuController::liveFeedbackChanged,
          &DictationMenuController::providerAPIKeyStateChanged,
          &DictationMenuController::authStateChanged,
          &DictationMenuController::translationStateChanged,
          &DictationMenuController::meetingSessionChanged,
          &DictationMenuController::meetingDetectionChanged}) {
        connect(&controller_, signal, this, &MenuBarControllerBinding::refresh);
    }
    // Fills the menu without waiting for a first signal. The look-up flag starts out true, so this
    // first update also finds the application in front.
    refresh();
}

void MenuBarControllerBinding::setCanCheckForUpdates(bool canCheck)
{
    // Stored in `base_` rather than in the menu, since each later update builds the state from
    // `base_` again and would undo a value set there directly.
    base_.canCheckForUpdates = canCheck;
    refresh();
}

// The application in front is not the controller's: no signal of the controller changes it,
// and asking the display server for it costs round trips on this thread. A change of the level
// alone, many times a second while the user speaks, keeps the one the menu shows; any other
// change looks again.
MenuBarMenuState MenuBarControllerBinding::stateKeepingFrontApplication() const
{
    MenuBarMenuState base = base_;
    // Taking the name from the menu makes it equal on both sides of the comparison in refresh(),
    // so it can never count as a change there.
    base.resolvedMeetingAppDisplayName = menu_.state().resolvedMeetingAppDisplayName;
    return menuBarMenuState(controller_, std::move(base), FrontApplication::keep);
}

void MenuBarControllerBinding::refresh()
{
    // The comparison is with what the menu shows now, not with the last request. A level change
    // still held back by the throttle therefore stays part of the difference until it is applied.
    const bool onlyLiveValues =
        differsOnlyInLiveValues(menu_.state(), stateKeepingFrontApplication());
    // The flag is only ever raised here. If a warning changes and a level change follows before
    // apply() runs, the second call must not cancel the look-up the first one asked for.
    lookUpFrontApplication_ = lookUpFrontApplication_ || !onlyLiveValues;
    throttle_.request(onlyLiveValues);
}

void MenuBarControllerBinding::apply()
{
    if (!lookUpFrontApplication_) {
        menu_.setState(stateKeepingFrontApplication());
        return;
    }
    // Cleared before the look-up and the menu update, so that a refresh arriving while they run
    // can raise it again for the next apply().
    lookUpFrontApplication_ = false;
    menu_.setState(menuBarMenuState(controller_, base_, FrontApplication::lookUp,
                                    frontmostApplication_));
}

// The result says whether the command belongs here, not whether it succeeded: a start the
// controller refuses, or a meeting stop that finds no meeting recording, still returns true. The
// caller handles a command itself only on false.
bool MenuBarControllerBinding::perform(MenuBarCommand command)
{
    switch (command) {
    case MenuBarCommand::signInWithGoogle:
        controller_.signIn(AuthProvider::google);
        return true;
    case MenuBarCommand::chooseModel:
        controller_.promptForModelDownloadIfNeeded(true);
        return true;
    case MenuBarCommand::cancelDownload:
        controller_.cancelActiveModelDownload();
        return true;
    case MenuBarCommand::startDictation:
        // The checks of a shortcut press (routing, permission, model health, device) first.
        controller_.startDictation();
        return true;
    case MenuBarCommand::startTranslation:
        // The translation checks (both keys) and then those of any start.
        controller_.startTranslation();
        return true;
    case MenuBarCommand::startMeetingRecording:
        controller_.startMeetingRecording();
        return true;
    case MenuBarCommand::stop:
        controller_.stopDictation(true, false, false);
        return true;
    case MenuBarCommand::toggleMeetingWindow:
        controller_.toggleMeetingWindow();
        return true;
    case MenuBarCommand::stopMeetingRecording:
        // Checked again at the click: the meeting may have ended since the menu was built.
        if (controller_.activeCaptureKind() == ActiveCaptureKind::meeting &&
            controller_.menuState().recordingState == DictationRecordingState::recording)
            controller_.stopDictation(false, false, true);
        return true;
    default:
        return false;
    }
}

} // namespace rezuror
