// Hooks that keep the views in step with the controller and react to outside events: the
// recording-window refresh, the debounced microphone refresh after hardware changes, and
// the application-activation observer.
#include "dictation/DictationMenuController.h"

#include "delivery/AccessibilityDependentSettingsModel.h"
#include "dictation/RecordingWindowPresenting.h"

#include <QGuiApplication>
#include <QPointer>

namespace rezuror {

bool DictationMenuController::isTranslationShownInRecordingWindow() const
{
    return (activeCaptureKind_ == ActiveCaptureKind::meeting && liveTranslationMode_.isEnabled) ||
           (activeCaptureKind_ == ActiveCaptureKind::translation &&
            activeDictationTranslationMode_.isEnabled);
}

RecordingWindowStyle DictationMenuController::effectiveRecordingWindowStyle() const
{
    // Both sides of a translation need the room of the classic window.
    if (isTranslationShownInRecordingWindow() &&
        recordingWindowStyle_ != RecordingWindowStyle::none)
        return RecordingWindowStyle::classic;
    return recordingWindowStyle_;
}

RecordingWindowContent DictationMenuController::translationRecordingWindowContent() const
{
    return RecordingWindowContent::translation(liveTranslationWindowSegments(),
                                               liveTranslationPreview_.originalDisplayText_,
                                               liveTranslationEnglishDisplayText_);
}

void DictationMenuController::refreshRecordingWindow()
{
    RecordingWindowPresenting& presenter = *dependencies_.recordingWindowPresenter;
    // Shown again, the panel would take back the focus the paste waits for.
    if (delivery_.isAwaitingFocusReturn()) {
        presenter.hide();
        return;
    }
    const RecordingWindowStyle style = effectiveRecordingWindowStyle();
    if (style == RecordingWindowStyle::none || recordingMode_ == DictationRecordingMode::session) {
        clearTranscriptionResultDisplay();
        presenter.hide();
        return;
    }
    const bool showsTranslation = isTranslationShownInRecordingWindow();
    if (menuState_.recordingState == DictationRecordingState::recording) {
        clearTranscriptionResultDisplay();
        RecordingWindowContent content =
            showsTranslation ? translationRecordingWindowContent()
            : style == RecordingWindowStyle::classic
                ? RecordingWindowContent::dictation(liveCloudTranscriptionDisplayText_)
                : RecordingWindowContent::dictation(std::nullopt);
        presenter.present(style, RecordingWindowPhase::recording, liveFeedback_, content);
        return;
    }
    if (!isRecordingWindowDismissedByEscape_) {
        if (isTranscriptionInProgress_) {
            presenter.present(style, RecordingWindowPhase::transcribing, liveFeedback_,
                              showsTranslation ? translationRecordingWindowContent()
                                               : RecordingWindowContent::dictation(std::nullopt));
            return;
        }
        if (isShowingTranscriptionResult_)
            return; // the result stays until its own dismissal
    }
    presenter.hide();
}

void DictationMenuController::scheduleMicrophoneHardwareRefresh()
{
    // A burst of changes restarts the wait: one refresh follows the last of them.
    if (!pendingMicrophoneHardwareRefreshTimer_) {
        pendingMicrophoneHardwareRefreshTimer_ = new QTimer(this);
        pendingMicrophoneHardwareRefreshTimer_->setSingleShot(true);
        connect(pendingMicrophoneHardwareRefreshTimer_, &QTimer::timeout, this, [this] {
            if (menuState_.recordingState == DictationRecordingState::recording)
                return; // routing stays as it is while a capture runs
            const QString reason = QStringLiteral("hardware-change");
            if (isMicrophoneLevelTestActive_) {
                stopMicrophoneLevelTest();
                refreshMicrophoneInputRouting(reason);
                startMicrophoneLevelTest();
            } else {
                refreshMicrophoneInputRouting(reason);
            }
            refreshDictationUXStateForAvailability();
        });
    }
    pendingMicrophoneHardwareRefreshTimer_->start(dependencies_.microphoneHardwareRefreshDebounce);
}

void DictationMenuController::installAppActivationObserver()
{
    if (hasAppDidBecomeActiveObserver_ || isRunningUnitTests_)
        return;
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    hasAppDidBecomeActiveObserver_ = true;
    QPointer<DictationMenuController> self(this);
    connect(application, &QGuiApplication::applicationStateChanged, this,
            [self](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive || !self)
                    return;
                // Access may have been granted in the desktop's settings meanwhile. The two
                // reads start here and publish when they end; the trust is read at once.
                self->refreshScreenRecordingPermissionStatus();
                self->refreshMeetingNotificationPermissionStatus();
                self->dependencies_.accessibilityDependentSettingsModel->refreshPermissionStatus();
            });
}

} // namespace rezuror
