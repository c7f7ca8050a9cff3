// Meeting detection: the detector's reports of meeting applications, the wait until a
// detected application uses audio, the prompt or the automatic start that follows, the
// answers to the prompts, and the detection preferences.
#include "dictation/DictationMeetingDetectionRuntime.h"

#include "dictation/DictationMenuController.h"

#include "meetings/MeetingAppDetecting.h"
#include "meetings/MeetingDetectionSettingsStoring.h"
#include "meetings/MeetingLaunchPromptPresenting.h"
#include "meetings/WorkspaceMeetingAppDetector.h"
#include "platform/workspace/Workspace.h"
#include "platform/workspace/WorkspaceApplicationEvents.h"

#include <QPointer>
#include <QTimer>

namespace rezuror {

// One application's wait for audio use. A wait whose key another wait took over neither
// acts nor removes that wait's entries.
struct DictationMeetingDetectionRuntime::MeetingAudioActivityWait {
    // Compared with the entry in audioActivityWaitTokens_ to tell whether this wait still owns its
    // key.
    QUuid token;
    QString monitorKey;
    DetectedMeetingApp app;
    // The same set serves to look for a running process and to ask the probe about audio.
    QSet<QString> applicationIdentifiers;
    // Timers and queries hold the wait by shared pointer and can outlive its map entries, so this
    // flag is how they learn that it has ended. The part of the query that runs on the pool thread
    // does not read it.
    bool isCancelled = false;
};

// Loads the settings, creates the query pool and connects the callbacks before monitoring is
// started as the last step, so that a report from a detector just started finds all of them ready.
// Without a settings store the controller's fields keep the values they have.
void DictationMeetingDetectionRuntime::configureMeetingDetection()
{
    if (auto* store = controller_.dependencies_.meetingDetectionSettingsStore) {
        const MeetingDetectionSettings settings = store->loadMeetingDetectionSettings();
        controller_.meetingDetectionEnabled_ = settings.isEnabled;
        controller_.meetingDetectionBehavior_ = settings.behavior;
        controller_.monitoredMeetingAppIdentifiers_ = settings.monitoredAppIdentifiers;
    }
    audioActivityQueries_ = new QThreadPool(&controller_);
    // One query per waiting application at a time; two cover Zoom beside another.
    audioActivityQueries_->setMaxThreadCount(2);
    // The callbacks that use the controller go through this pointer, so one that is called after
    // the controller is gone does nothing.
    QPointer<DictationMenuController> self(&controller_);
    if (auto* detector = controller_.dependencies_.meetingAppDetector) {
        detector->onMeetingAppLaunched = [self](const DetectedMeetingApp& app) {
            if (self)
                self->meetingDetection_.handleMeetingAppLaunched(app);
        };
        detector->onMeetingAppTerminated = [self](const DetectedMeetingApp& app) {
            if (self)
                self->meetingDetection_.handleMeetingAppTerminated(app);
        };
    }
    if (auto* presenter = controller_.dependencies_.meetingLaunchPromptPresenter) {
        presenter->onRecordRequested = [self](const DetectedMeetingApp& app) {
            // False marks a start asked for in the prompt; the automatic start in
            // handleMeetingAudioActivityDetected passes true.
            if (self)
                self->meetingSession_.startSessionRecordingFromMeetingDetection(app, false);
        };
        // The prompt can be answered after the recording has ended, so the state is checked when
        // the answer comes. The discard answer does the same.
        presenter->onSummarizeRequested = [self](const DetectedMeetingApp&) {
            if (self && self->isSessionRecordingActive())
                self->stopDictation(false, false, true);
        };
        // Nothing to do: showing the prompt did not stop the recording.
        presenter->onKeepRecordingRequested = [](const DetectedMeetingApp&) {};
        presenter->onDiscardRequested = [self](const DetectedMeetingApp&) {
            if (self && self->isSessionRecordingActive())
                self->stopDictation(false, true, false);
        };
    }
    controller_.refreshMeetingDetectionMonitoring();
}

// Brings the detector and the waits in line with the enabled setting. When detection is off, the
// detector is stopped before the waits are cancelled, so that no launch it reports begins another
// wait in between. A recording under way is not stopped here.
void DictationMenuController::refreshMeetingDetectionMonitoring()
{
    auto* detector = dependencies_.meetingAppDetector;
    if (meetingDetectionEnabled_) {
        if (detector)
            detector->startMonitoring();
        return;
    }
    if (detector)
        detector->stopMonitoring();
    meetingDetection_.cancelAllMeetingAudioActivityMonitoring();
}

// The field is set before the signal and the save, because persistMeetingDetectionSettings reads
// the fields. Setting the current value again does nothing, not even a save.
void DictationMenuController::setMeetingDetectionEnabled(bool enabled)
{
    if (enabled == meetingDetectionEnabled_)
        return;
    meetingDetectionEnabled_ = enabled;
    emit meetingDetectionChanged();
    meetingDetection_.persistMeetingDetectionSettings();
    refreshMeetingDetectionMonitoring();
    if (enabled && dependencies_.meetingLaunchPromptPresenter)
        dependencies_.meetingLaunchPromptPresenter->requestPromptAuthorizationIfNeeded();
}

// Waits already running are kept. The behavior is read when audio is confirmed, so the change
// applies to them as well.
void DictationMenuController::setMeetingDetectionBehavior(MeetingDetectionBehavior behavior)
{
    if (behavior == meetingDetectionBehavior_)
        return;
    meetingDetectionBehavior_ = behavior;
    emit meetingDetectionChanged();
    meetingDetection_.persistMeetingDetectionSettings();
    if (meetingDetectionEnabled_ && dependencies_.meetingLaunchPromptPresenter)
        dependencies_.meetingLaunchPromptPresenter->requestPromptAuthorizationIfNeeded();
}

// An application just watched gets no wait here; one begins with the next launch the detector
// reports for it.
void DictationMenuController::setMeetingDetectionAppMonitoring(bool monitored, const QString& applicationIdentifier)
{
    // An identifier outside the known options is ignored, without a signal or a save.
    const auto& options = WorkspaceMeetingAppDetector::knownMeetingAppOptions();
    if (std::none_of(options.begin(), options.end(),
                     [&](const MeetingDetectionAppOption& option) { return option.applicationIdentifier == applicationIdentifier; }))
        return;
    // Changed on a copy, so that adding an identifier already present or removing an absent one
    // can be recognized and ends without a signal or a save.
    QSet<QString> updated = monitoredMeetingAppIdentifiers_;
    if (monitored)
        updated.insert(applicationIdentifier);
    else
        updated.remove(applicationIdentifier);
    if (updated == monitoredMeetingAppIdentifiers_)
        return;
    // A wait for an application just unwatched ends at its next look.
    monitoredMeetingAppIdentifiers_ = updated;
    emit meetingDetectionChanged();
    meetingDetection_.persistMeetingDetectionSettings();
}

// Cancels first and then blocks until the queries on the pool have returned. Results they have
// queued by then find their wait cancelled and go no further. The pool has to exist, so
// configureMeetingDetection must have run before.
void DictationMeetingDetectionRuntime::endAudioActivityWaits()
{
    cancelAllMeetingAudioActivityMonitoring();
    audioActivityQueries_->waitForDone();
}

// Writes all three settings together from the controller's fields, so a setter has to change its
// field before it calls this.
void DictationMeetingDetectionRuntime::persistMeetingDetectionSettings()
{
    if (auto* store = controller_.dependencies_.meetingDetectionSettingsStore)
        store->saveMeetingDetectionSettings({controller_.meetingDetectionEnabled_,
                                             controller_.meetingDetectionBehavior_,
                                             controller_.monitoredMeetingAppIdentifiers_});
}

// The identifier is compared exactly, whereas the keys of the waits are trimmed and in lower case.
bool DictationMenuController::shouldHandleMeetingDetection(const DetectedMeetingApp& app) const
{
    return meetingDetectionEnabled_ && monitoredMeetingAppIdentifiers_.contains(app.applicationIdentifier);
}

// Both parts are needed: an answer to a meeting prompt must not stop a recording made in another
// mode.
bool DictationMenuController::isSessionRecordingActive() const
{
    return recordingMode_ == DictationRecordingMode::session &&
           menuState_.recordingState == DictationRecordingState::recording;
}

// Lets spellings that differ in case or outer blanks share one wait: " Example.App " becomes
// "example.app".
QString
DictationMeetingDetectionRuntime::meetingDetectionMonitorKey(const QString& applicationIdentifier)
{
    return applicationIdentifier.trimmed().toLower();
}

// True from the start of a wait until it finishes or is cancelled, the time between first hearing
// and confirmation included.
bool DictationMenuController::isMeetingAudioActivityMonitoring(const QString& applicationIdentifier) const
{
    return meetingDetection_.audioActivityWaitTokens_.count(
               meetingDetection_.meetingDetectionMonitorKey(applicationIdentifier)) > 0;
}

std::vector<platform::RunningApplication> DictationMenuController::runningApplications() const
{
    std::vector<platform::RunningApplication> windowed;
    auto* applications = dependencies_.workspaceApplications;
    if (!applications)
        return windowed;
    // The windows are only known while the events are watched: look once when nobody
    // watches (meeting detection off), and leave it so.
    const bool watching = applications->isWatching();
    if (!watching)
        applications->startWatching();
    // Programs the session only knows from their process have no window to pick.
    for (const platform::RunningApplication& running : applications->runningApplications())
        if (running.windowId != 0)
            windowed.push_back(running);
    if (!watching)
        applications->stopWatching();
    return windowed;
}

// Without a source of running applications the answer is no, which ends a wait at its first look.
// Processes without an identifier are passed over.
bool DictationMeetingDetectionRuntime::hasRunningMeetingAppInstance(
    const QSet<QString>& applicationIdentifiers) const
{
    auto* applications = controller_.dependencies_.workspaceApplications;
    if (!applications)
        return false;
    for (const platform::RunningApplication& running : applications->runningApplications()) {
        const std::optional<QString> identifier = running.applicationIdentifier();
        if (identifier && applicationIdentifiers.contains(*identifier))
            return true;
    }
    return false;
}

void DictationMeetingDetectionRuntime::handleMeetingAppLaunched(const DetectedMeetingApp& app)
{
    // Remembered even when detection is off or the application is not watched, because
    // resolvedMeetingAppForManualRecording falls back on it.
    controller_.lastDetectedMeetingApp_ = app;
    emit controller_.meetingDetectionChanged();
    if (!controller_.shouldHandleMeetingDetection(app))
        return;
    // This behavior tells of the launch itself, so no wait for audio is begun.
    if (controller_.meetingDetectionBehavior_ == MeetingDetectionBehavior::notifyOnly) {
        if (auto* presenter = controller_.dependencies_.meetingLaunchPromptPresenter)
            presenter->presentNotifyOnlyNotification(app);
        return;
    }
    beginMeetingAudioActivityMonitoring(app);
}

void DictationMeetingDetectionRuntime::handleMeetingAppTerminated(const DetectedMeetingApp& app)
{
    // Another process of the application may still run; it is gone only with the last.
    if (controller_.lastDetectedMeetingApp_ &&
        controller_.lastDetectedMeetingApp_->applicationIdentifier == app.applicationIdentifier &&
        !hasRunningMeetingAppInstance(
            DictationMenuController::meetingAudioActivityApplicationIdentifiers(
                app.applicationIdentifier))) {
        controller_.lastDetectedMeetingApp_.reset();
        emit controller_.meetingDetectionChanged();
    }
    // Looks for other running processes of the application by itself, so the wait may survive this
    // call.
    cancelMeetingAudioActivityMonitoring(app);
    // Nothing is stopped here; the answer to the prompt comes back through the callbacks set in
    // configureMeetingDetection.
    if (controller_.shouldHandleMeetingDetection(app) && controller_.isSessionRecordingActive()) {
        if (auto* presenter = controller_.dependencies_.meetingLaunchPromptPresenter)
            presenter->presentStopAndSummarizePrompt(app);
    }
}

void DictationMeetingDetectionRuntime::beginMeetingAudioActivityMonitoring(
    const DetectedMeetingApp& app)
{
    // Unit tests skip the timers and the probe and go straight to the result.
    if (controller_.isRunningUnitTests_) {
        handleMeetingAudioActivityDetected(app);
        return;
    }
    const QString key = meetingDetectionMonitorKey(app.applicationIdentifier);
    // A second launch report replaces the wait, so that two chains of timers do not follow one
    // application. Replacing the map entry is not enough, since the older wait lives on in the
    // timer or query that holds it.
    if (const auto running = audioActivityWaits_.find(key); running != audioActivityWaits_.end())
        running->second->isCancelled = true;
    auto wait = std::make_shared<MeetingAudioActivityWait>();
    wait->token = QUuid::createUuid();
    wait->monitorKey = key;
    wait->app = app;
    wait->applicationIdentifiers =
        DictationMenuController::meetingAudioActivityApplicationIdentifiers(
            app.applicationIdentifier);
    audioActivityWaitTokens_[key] = wait->token;
    audioActivityWaits_[key] = wait;
    // The first look comes from the event loop, after the launch report has been handled. The
    // controller is the context, so the timer falls away when it is destroyed.
    QTimer::singleShot(0, &controller_, [this, wait] { monitorMeetingAudioActivity(wait); });
}

// One look of a wait, repeated at the poll interval until audio is confirmed or the wait ends.
// Each look checks the settings and the running processes again, as both may have changed since
// the last one.
void DictationMeetingDetectionRuntime::monitorMeetingAudioActivity(
    const std::shared_ptr<MeetingAudioActivityWait>& wait)
{
    if (wait->isCancelled) {
        finishMeetingAudioActivityWait(wait);
        return;
    }
    const auto owner = audioActivityWaitTokens_.find(wait->monitorKey);
    if (owner == audioActivityWaitTokens_.end() || owner->second != wait->token)
        return;
    // Detection switched off, the application unwatched, or quit: the wait ends quietly.
    if (!controller_.shouldHandleMeetingDetection(wait->app) ||
        !hasRunningMeetingAppInstance(wait->applicationIdentifiers)) {
        finishMeetingAudioActivityWait(wait);
        return;
    }
    // Each look starts with a first hearing, so an earlier one that was not confirmed does not
    // carry over.
    queryMeetingAudioActivity(wait, false);
}

// Asks the probe on a pool thread, so that a slow probe does not hold up the controller, and
// queues the verdict back to the controller's thread, where the maps and timers are used. With the
// answers heard, silent, heard, heard, the second fails the confirmation and sends the wait back
// to monitorMeetingAudioActivity; the fourth confirms the third and counts as detection.
void DictationMeetingDetectionRuntime::queryMeetingAudioActivity(
    const std::shared_ptr<MeetingAudioActivityWait>& wait, bool confirming)
{
    // Without a probe no application is ever heard.
    const auto probe = controller_.dependencies_.meetingAudioActivityProbe;
    QPointer<DictationMenuController> self(&controller_);
    // Taken before the query starts, so the pool thread needs to read nothing from the wait.
    const QSet<QString> identifiers = wait->applicationIdentifiers;
    audioActivityQueries_->start([self, wait, confirming, probe, identifiers] {
        const bool usesAudio = probe && probe(identifiers).has_value();
        QMetaObject::invokeMethod(
            self.data(),
            [self, wait, confirming, usesAudio] {
                if (!self)
                    return;
                // The wait may have been cancelled while the probe ran, and a result for it must
                // not raise a prompt or start a recording.
                if (wait->isCancelled) {
                    self->meetingDetection_.finishMeetingAudioActivityWait(wait);
                    return;
                }
                // Audio at the confirming query settles the matter. No further timer is set, so
                // one wait leads to at most one prompt or start.
                if (usesAudio && confirming) {
                    self->meetingDetection_.handleMeetingAudioActivityDetected(wait->app);
                    self->meetingDetection_.finishMeetingAudioActivityWait(wait);
                    return;
                }
                // Heard once: listen again shortly, so that a click or a ring does not count.
                if (usesAudio) {
                    // The confirmation goes straight to the query and skips the checks of
                    // monitorMeetingAudioActivity; handleMeetingAudioActivityDetected checks the
                    // settings again before it acts.
                    QTimer::singleShot(self->dependencies_.meetingAudioActivityConfirmationDelay, self.data(),
                                       [self, wait] {
                                           if (wait->isCancelled)
                                               self->meetingDetection_
                                                   .finishMeetingAudioActivityWait(wait);
                                           else
                                               self->meetingDetection_.queryMeetingAudioActivity(
                                                   wait, true);
                                       });
                    return;
                }
                // Reached when nothing was heard, at a first query or at a confirming one.
                QTimer::singleShot(
                    self->dependencies_.meetingAudioActivityPollInterval, self.data(),
                    [self, wait] { self->meetingDetection_.monitorMeetingAudioActivity(wait); });
            },
            Qt::QueuedConnection);
    });
}

void DictationMeetingDetectionRuntime::finishMeetingAudioActivityWait(
    const std::shared_ptr<MeetingAudioActivityWait>& wait)
{
    const auto owner = audioActivityWaitTokens_.find(wait->monitorKey);
    if (owner == audioActivityWaitTokens_.end() || owner->second != wait->token)
        return;
    // Both maps lose the key together. The timer or query that called holds its own shared
    // pointer, so the wait outlives the second erase.
    audioActivityWaitTokens_.erase(owner);
    audioActivityWaits_.erase(wait->monitorKey);
}

void DictationMeetingDetectionRuntime::cancelMeetingAudioActivityMonitoring(
    const DetectedMeetingApp& app)
{
    // The wait goes on while another process of the application runs.
    if (hasRunningMeetingAppInstance(
            DictationMenuController::meetingAudioActivityApplicationIdentifiers(
                app.applicationIdentifier)))
        return;
    const QString key = meetingDetectionMonitorKey(app.applicationIdentifier);
    if (const auto running = audioActivityWaits_.find(key); running != audioActivityWaits_.end()) {
        // The flag reaches the timer or query that still holds the wait. Removing the entries
        // makes isMeetingAudioActivityMonitoring answer no at once, before that timer or query has
        // run.
        running->second->isCancelled = true;
        audioActivityWaits_.erase(running);
    }
    audioActivityWaitTokens_.erase(key);
}

void DictationMeetingDetectionRuntime::cancelAllMeetingAudioActivityMonitoring()
{
    // The flags have to be set before the maps are cleared, since the waits cannot be reached from
    // here afterwards.
    for (const auto& [key, wait] : audioActivityWaits_)
        wait->isCancelled = true;
    audioActivityWaits_.clear();
    audioActivityWaitTokens_.clear();
}

void DictationMeetingDetectionRuntime::handleMeetingAudioActivityDetected(
    const DetectedMeetingApp& app)
{
    // Checked again because detection may have been switched off, or the application unwatched,
    // since the last look.
    if (!controller_.shouldHandleMeetingDetection(app))
        return;
    // Whatever the controller records now goes on undisturbed.
    if (controller_.menuState_.recordingState == DictationRecordingState::recording)
        return;
    auto* presenter = controller_.dependencies_.meetingLaunchPromptPresenter;
    switch (controller_.meetingDetectionBehavior_) {
    case MeetingDetectionBehavior::alwaysRecord: {
        QPointer<DictationMenuController> self(&controller_);
        // Put off to the event loop, so that queryMeetingAudioActivity removes the finished wait
        // before the recording starts.
        QTimer::singleShot(0, &controller_, [self, app] {
            if (self)
                self->meetingSession_.startSessionRecordingFromMeetingDetection(app, true);
        });
        break;
    }
    case MeetingDetectionBehavior::askEveryTime:
        if (presenter)
            presenter->presentStartRecordingPrompt(app);
        break;
    // Reached when the behavior was changed to this one during the wait, as
    // handleMeetingAppLaunched begins no wait under it.
    case MeetingDetectionBehavior::notifyOnly:
        if (presenter)
            presenter->presentNotifyOnlyNotification(app);
        break;
    }
}

// No value means that this check has no objection; a summary still in progress is the one reason
// it knows.
std::optional<QString> DictationMenuController::meetingRecordingUnavailableReason() const
{
    if (isSessionSummaryInProgress_)
        return previousSessionStillSummarizingText;
    return std::nullopt;
}

std::optional<QString>
DictationMenuController::resolvedMeetingAppDisplayNameForManualRecording() const
{
    if (const auto app = meetingSession_.resolvedMeetingAppForManualRecording())
        return app->displayName;
    return std::nullopt;
}

// For a caller that already knows the frontmost application; the version without an argument asks
// the workspace.
std::optional<QString> DictationMenuController::resolvedMeetingAppDisplayNameForManualRecording(
    const std::optional<platform::RunningApplication>& frontmost) const
{
    if (const auto app = meetingSession_.resolvedMeetingAppForManualRecording(frontmost))
        return app->displayName;
    return std::nullopt;
}

std::optional<DetectedMeetingApp>
DictationMeetingSessionRuntime::resolvedMeetingAppForManualRecording() const
{
    // Without a workspace the frontmost application counts as unknown, which leaves the last
    // detected one as the candidate.
    auto* workspace = controller_.dependencies_.workspace;
    return resolvedMeetingAppForManualRecording(workspace ? workspace->frontmostApplication()
                                                          : std::nullopt);
}

std::optional<DetectedMeetingApp> DictationMeetingSessionRuntime::resolvedMeetingAppForManualRecording(
    const std::optional<platform::RunningApplication>& frontmost) const
{
    // A known meeting application in front wins over the last detected one and gets the current
    // time as its time of detection. The watched set is not consulted, so an unwatched application
    // is found too.
    const auto& known = WorkspaceMeetingAppDetector::knownMeetingApps();
    if (frontmost) {
        if (const auto identifier = frontmost->applicationIdentifier()) {
            if (const auto found = known.find(*identifier); found != known.end())
                return DetectedMeetingApp{found->first, found->second, QDateTime::currentDateTimeUtc()};
        }
    }
    // An application in front that is not a known meeting application leads here as well, so a
    // meeting application running behind it can still be found.
    if (!controller_.lastDetectedMeetingApp_)
        return std::nullopt;
    // The remembered application counts while a process runs under at least one of its
    // identifiers, and it is returned as it was stored. If none runs, there is no value and so no
    // display name.
    for (const QString& identifier :
         DictationMenuController::meetingAudioActivityApplicationIdentifiers(
             controller_.lastDetectedMeetingApp_->applicationIdentifier)) {
        if (controller_.meetingDetection_.hasRunningMeetingAppInstance({identifier}))
            return controller_.lastDetectedMeetingApp_;
    }
    return std::nullopt;
}

} // namespace rezuror
