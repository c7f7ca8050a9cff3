// The shortcuts: their registration, what a press and a release mean in each recording
// mode, the Escape cancel key and the shortcut test.
#include "dictation/DictationMenuController.h"

#include "app/GlobalHotkeyRegistering.h"
#include "app/HotkeyConflictChecking.h"
#include "app/HotkeySettingsStoring.h"
#include "dictation/RecordingWindowPresenting.h"
#include "onboarding/OnboardingChecklistProgressStoring.h"
#include "storage/AnalyticsTracking.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace rezuror {

namespace {

std::optional<QString> failureText(const HotkeyRegistrationOutcome& outcome)
{
    if (outcome.isSuccess())
        return std::nullopt;
    return outcome.message.isEmpty() ? QStringLiteral("Shortcut registration failed.")
                                     : outcome.message;
}

} // namespace

void DictationHotkeyRuntime::installHotkeyTestTimeout()
{
    hotkeyTestTimeoutTimer_ = new QTimer(&controller_);
    hotkeyTestTimeoutTimer_->setSingleShot(true);
    QObject::connect(hotkeyTestTimeoutTimer_, &QTimer::timeout, &controller_, [this] {
        if (controller_.hotkeyTestState_ != HotkeyTestState::waiting)
            return;
        controller_.hotkeyTestState_ = HotkeyTestState::timedOut;
        emit controller_.hotkeyStateChanged();
    });
}

void DictationHotkeyRuntime::startHotkeyTestTimeout(int milliseconds)
{
    hotkeyTestTimeoutTimer_->start(milliseconds);
}

void DictationHotkeyRuntime::stopHotkeyTestTimeout()
{
    hotkeyTestTimeoutTimer_->stop();
}

std::function<void()> DictationHotkeyRuntime::queued(void (DictationMenuController::*handler)())
{
    // The registrar calls back from inside its own event handling; the controller reacts
    // on a later turn, and not at all once it is gone.
    // The key event's own time is read while the registrar's callback runs, the only time it
    // is known, and handed to the handler.
    QPointer<DictationMenuController> self(&controller_);
    GlobalHotkeyRegistering* registrar = controller_.dependencies_.hotkeyRegistrar;
    return [self, handler, registrar] {
        if (!self)
            return;
        const auto happened = registrar ? registrar->keyEventTime() : std::nullopt;
        QMetaObject::invokeMethod(
            self.data(),
            [self, handler, happened] {
                if (!self)
                    return;
                const auto outer = std::exchange(self->hotkeys_.keyEventTime_, happened);
                (self.data()->*handler)();
                if (self)
                    self->hotkeys_.keyEventTime_ = outer;
            },
            Qt::QueuedConnection);
    };
}

void DictationHotkeyRuntime::registerHotkey()
{
    auto& registrar = *controller_.dependencies_.hotkeyRegistrar;
    registrar.unregisterFunctionHotkey();
    HotkeyRegistrationOutcome outcome;
    if (controller_.hotkey_.isFunctionAlone()) {
        registrar.unregisterDictationHotkey();
        outcome =
            registrar.registerFunctionHotkey(queued(&DictationMenuController::handleHotkeyKeyDown),
                                             queued(&DictationMenuController::handleHotkeyKeyUp));
    } else {
        outcome = registrar.registerHotkey(controller_.hotkey_,
                                           queued(&DictationMenuController::handleHotkeyKeyDown),
                                           queued(&DictationMenuController::handleHotkeyKeyUp));
    }
    if (outcome.isSuccess()) {
        controller_.hotkeyRegistrationIssueMessage_.reset();
        controller_.hotkeyWarningMessage_ =
            controller_.dependencies_.hotkeyConflictChecker->warning(controller_.hotkey_);
    } else {
        controller_.hotkeyRegistrationIssueMessage_ = failureText(outcome);
        controller_.hotkeyWarningMessage_ = controller_.hotkeyRegistrationIssueMessage_;
    }
    controller_.syncTranslationHotkeyRegistration();
    controller_.refreshDictationUXStateForAvailability();
    emit controller_.hotkeyStateChanged();
}

void DictationMenuController::syncTranslationHotkeyRegistration()
{
    auto& registrar = *dependencies_.hotkeyRegistrar;
    registrar.unregisterTranslationHotkey();
    translationHotkeyWarningMessage_.reset();
    if (translationHotkey_) {
        // There is no Fn key to watch on these desktops, and a hot key of Fn alone would
        // never fire.
        if (translationHotkey_->isFunctionAlone()) {
            translationHotkeyWarningMessage_ = QStringLiteral(
                "Fn alone isn't supported for translation. Choose a shortcut with modifiers.");
        } else if (translationHotkey_->key == hotkey_.key &&
            translationHotkey_->modifiers == hotkey_.modifiers) {
            translationHotkeyWarningMessage_ = QStringLiteral(
                "Translation shortcut must be different from the dictation shortcut.");
        } else {
            const auto outcome = registrar.registerTranslationHotkey(
                *translationHotkey_,
                hotkeys_.queued(&DictationMenuController::handleTranslationHotkeyKeyDown),
                hotkeys_.queued(&DictationMenuController::handleTranslationHotkeyKeyUp));
            translationHotkeyWarningMessage_ =
                outcome.isSuccess()
                    ? dependencies_.hotkeyConflictChecker->warning(*translationHotkey_)
                    : failureText(outcome);
        }
    }
    emit hotkeyStateChanged();
}

void DictationMenuController::setHotkey(const DictationHotkey& hotkey)
{
    stopHotkeyTest();
    hotkey_ = hotkey;
    dependencies_.hotkeySettingsStore->saveHotkey(hotkey);
    hotkeys_.registerHotkey();
}

void DictationMenuController::setDesktopShortcutBinding(const std::optional<QString>& problem,
                                                       const std::optional<QString>& granted)
{
    if (problem == hotkeyRegistrationIssueMessage_ && granted == grantedHotkeyDisplayString_)
        return;
    grantedHotkeyDisplayString_ = granted;
    hotkeyRegistrationIssueMessage_ = problem;
    hotkeyWarningMessage_ = problem ? problem : dependencies_.hotkeyConflictChecker->warning(hotkey_);
    refreshDictationUXStateForAvailability();
    emit hotkeyStateChanged();
}

void DictationMenuController::setNeedsDesktopShortcutBinding(bool needed)
{
    if (needed == needsDesktopShortcutBinding_)
        return;
    needsDesktopShortcutBinding_ = needed;
    emit hotkeyStateChanged();
}

void DictationMenuController::setTranslationHotkey(const std::optional<DictationHotkey>& hotkey)
{
    translationHotkey_ = hotkey;
    syncTranslationHotkeyRegistration();
}

void DictationHotkeyRuntime::setHotkeyCaptureActive(bool active)
{
    controller_.isHotkeyCaptureActive_ = active;
    if (active)
        controller_.isHotkeyPressed_ = false;
}

void DictationMenuController::beginHotkeyCapture()
{
    stopHotkeyTest();
    hotkeys_.setHotkeyCaptureActive(true);
    // The desktop gives a grabbed combination to the grab, not to the focused window: the
    // program lets go of every shortcut, so that the one in use now can be typed into the
    // capture field and starts nothing.
    dependencies_.hotkeyRegistrar->unregister();
    isCancelHotkeyRegistered_ = false;
}

void DictationMenuController::endHotkeyCapture()
{
    if (!isHotkeyCaptureActive_)
        return;
    hotkeys_.setHotkeyCaptureActive(false);
    hotkeys_.registerHotkey();
    syncClipboardHistorySequentialPasteHotkeyRegistration();
    registerCancelHotkeyIfNeeded();
}

void DictationMenuController::startHotkeyTest(double timeoutSeconds)
{
    stopHotkeyTest();
    isHotkeyPressed_ = false;
    hotkeyTestState_ = HotkeyTestState::waiting;
    // 0 to 60 seconds; not-a-number counts as 0, which waits without a time-out.
    const double limited = std::isnan(timeoutSeconds) ? 0.0 : std::clamp(timeoutSeconds, 0.0, 60.0);
    if (limited > 0)
        hotkeys_.startHotkeyTestTimeout(static_cast<int>(std::ceil(limited * 1000.0)));
    emit hotkeyStateChanged();
}

void DictationMenuController::stopHotkeyTest()
{
    hotkeys_.stopHotkeyTestTimeout();
    hotkeyTestState_ = HotkeyTestState::idle;
    emit hotkeyStateChanged();
}

void DictationHotkeyRuntime::markHotkeyTestSucceeded()
{
    hotkeyTestTimeoutTimer_->stop();
    controller_.hotkeyTestState_ = HotkeyTestState::success;
    if (!controller_.onboardingChecklistProgress_.hasSuccessfulHotkeyTest) {
        controller_.onboardingChecklistProgress_.hasSuccessfulHotkeyTest = true;
        controller_.dependencies_.onboardingChecklistProgressStore->saveOnboardingChecklistProgress(
            controller_.onboardingChecklistProgress_);
        emit controller_.settingsChanged();
    }
    emit controller_.hotkeyStateChanged();
}

void DictationMenuController::handleHotkeyKeyDown()
{
    if (isHotkeyCaptureActive_)
        return;
    if (hotkeyTestState_ == HotkeyTestState::waiting) {
        hotkeys_.markHotkeyTestSucceeded();
        return;
    }
    if (isHotkeyPressed_)
        return;
    isHotkeyPressed_ = true;
    hotkeys_.handleHotkeyTrigger(ActiveCaptureKind::dictation,
                                 recordingMode_ == DictationRecordingMode::pushToHold);
}

void DictationMenuController::handleHotkeyKeyUp()
{
    if (isHotkeyCaptureActive_ || !isHotkeyPressed_)
        return;
    isHotkeyPressed_ = false;
    if (recordingMode_ == DictationRecordingMode::pushToHold &&
        activeCaptureKind_ == ActiveCaptureKind::dictation)
        stopDictation(true, false, false);
}

void DictationMenuController::handleTranslationHotkeyKeyDown()
{
    if (isHotkeyCaptureActive_ || hotkeys_.isTranslationHotkeyPressed())
        return;
    hotkeys_.setTranslationHotkeyPressed(true);
    // Like the dictation key: a hold released before its start runs starts nothing.
    hotkeys_.handleHotkeyTrigger(ActiveCaptureKind::translation,
                                 recordingMode_ == DictationRecordingMode::pushToHold);
}

void DictationMenuController::handleTranslationHotkeyKeyUp()
{
    hotkeys_.setTranslationHotkeyPressed(false);
    if (isHotkeyCaptureActive_)
        return;
    if (recordingMode_ == DictationRecordingMode::pushToHold &&
        activeCaptureKind_ == ActiveCaptureKind::translation)
        stopDictation(true, false, false);
}

void DictationHotkeyRuntime::handleHotkeyTrigger(ActiveCaptureKind kind, bool requiresHotkeyPressed)
{
    const bool isRecording =
        controller_.menuState_.recordingState == DictationRecordingState::recording;
    if (!isRecording && controller_.recordingMode_ != DictationRecordingMode::session) {
        // A translation press switches the runtime for its own run; any other press gets the
        // user's runtime back first.
        if (kind != ActiveCaptureKind::translation)
            controller_.translation_.restoreTranslationDictationRuntimeIfNeeded();
        else if (!controller_.translation_.prepareTranslationTrigger())
            return;
    }
    if (controller_.recordingMode_ == DictationRecordingMode::pushToHold) {
        // Even while recording: the start then finds the recording and does nothing.
        startStartTask(kind, requiresHotkeyPressed);
        return;
    }
    if (isRecording) {
        if (controller_.recordingMode_ == DictationRecordingMode::session ||
            controller_.activeCaptureKind_ == kind)
            controller_.stopDictation(true, false, false);
        return;
    }
    startStartTask(kind, false);
}

void DictationHotkeyRuntime::startStartTask(ActiveCaptureKind kind, bool requiresHotkeyPressed)
{
    // What had focus is taken now, before any check or prompt can move it. The start runs
    // on a later turn; a release handled before it clears the pressed flag and the start
    // then gives up. Whether auto-paste may capture a target depends on the trust, read anew.
    controller_.refreshAccessibilityPermissionStatus();
    const DictationV2StartSnapshot snapshot = controller_.captureDictationV2StartSnapshot(kind);
    DictationTriggerContext context =
        controller_.start_.captureDictationTriggerContext(kind, snapshot);
    context.keyEventTime = keyEventTime_;
    QPointer<DictationMenuController> self(&controller_);
    QMetaObject::invokeMethod(
        &controller_,
        [self, kind, requiresHotkeyPressed, snapshot, context] {
            if (self)
                self->start_.runStartTask(kind, requiresHotkeyPressed, snapshot, context);
        },
        Qt::QueuedConnection);
}

bool DictationHotkeyRuntime::shouldKeepCancelHotkeyRegistered() const
{
    // A meeting runs for an hour while the user works in other applications: Escape stays
    // theirs, and the meeting is ended from its own window or shortcut.
    if (controller_.activeCaptureKind_ == ActiveCaptureKind::meeting)
        return false;
    if (controller_.menuState_.recordingState == DictationRecordingState::recording)
        return true;
    if (controller_.recordingWindowStyle_ == RecordingWindowStyle::none)
        return false;
    if (controller_.isRecordingWindowDismissedByEscape_)
        return false;
    // After the recording, Escape only dismisses the window: with no window on screen it
    // stays the other applications' key.
    if (!controller_.dependencies_.recordingWindowPresenter->isVisible())
        return false;
    return controller_.isTranscriptionInProgress_ || controller_.isShowingTranscriptionResult_;
}

void DictationMenuController::registerCancelHotkeyIfNeeded()
{
    // While a shortcut is captured, Escape belongs to the capture field.
    if (isHotkeyCaptureActive_ || !hotkeys_.shouldKeepCancelHotkeyRegistered()) {
        unregisterCancelHotkeyIfNeeded();
        return;
    }
    if (isCancelHotkeyRegistered_)
        return;
    // A failure is silent; the next application of the rule tries again.
    if (dependencies_.hotkeyRegistrar
            ->registerCancelHotkey(
                hotkeys_.queued(&DictationMenuController::handleCancelHotkeyKeyDown))
            .isSuccess())
        isCancelHotkeyRegistered_ = true;
}

void DictationMenuController::unregisterCancelHotkeyIfNeeded()
{
    if (!isCancelHotkeyRegistered_)
        return;
    dependencies_.hotkeyRegistrar->unregisterCancelHotkey();
    isCancelHotkeyRegistered_ = false;
}

void DictationMenuController::handleCancelHotkeyKeyDown()
{
    if (menuState_.recordingState == DictationRecordingState::recording) {
        dependencies_.analyticsTracker->capture(QStringLiteral("dictation_cancelled"));
        stopDictation(false, false, false);
        return;
    }
    if (!isTranscriptionInProgress_ && !isShowingTranscriptionResult_)
        return;
    // Only the window goes away; a running transcription goes on.
    isRecordingWindowDismissedByEscape_ = true;
    clearTranscriptionResultDisplay();
    dependencies_.recordingWindowPresenter->hide();
    registerCancelHotkeyIfNeeded();
}

} // namespace rezuror
