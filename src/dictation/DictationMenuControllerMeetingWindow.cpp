// The meeting window's side of the controller: its one setting, and the live facts of the
// running capture it shows.
#include "dictation/DictationMenuController.h"

#include "meetings/WorkspaceMeetingAppDetector.h"

namespace rezuror {

namespace {

// Display names of the meeting applications a capture can target, by exact application
// identifier: the detector's own table, so that both always agree.
std::optional<QString> knownMeetingAppDisplayName(const QString& applicationIdentifier)
{
    const auto& names = WorkspaceMeetingAppDetector::knownMeetingApps();
    // An identifier missing from the table gives nullopt and not an empty name, so that the caller
    // can tell the two apart and fall back to the raw identifier.
    const auto found = names.find(applicationIdentifier);
    if (found == names.end())
        return std::nullopt;
    return found->second;
}

} // namespace

void DictationMenuController::setMeetingWindowAutoOpenOnSessionStart(bool autoOpen)
{
    // An unchanged value is neither saved nor announced, so a view that writes the setting back on
    // settingsChanged cannot start a loop.
    if (meetingWindowSettings_.autoOpenOnSessionStart == autoOpen)
        return;
    meetingWindowSettings_.autoOpenOnSessionStart = autoOpen;
    // The store is optional: without one the new value still applies and is announced, but lives
    // only in this controller.
    if (dependencies_.meetingWindowSettingsStore)
        dependencies_.meetingWindowSettingsStore->saveMeetingWindowSettings(meetingWindowSettings_);
    emit settingsChanged();
}

MeetingLiveSessionMetadata DictationMenuController::liveMeetingSessionMetadata() const
{
    std::optional<QString> systemAudioTarget;
    // The running session's snapshot wins as a whole. If it exists, its target is taken as it is,
    // and the latest diagnostics are not asked to fill a gap.
    if (activeMeetingSessionDiagnosticsSnapshot_)
        systemAudioTarget = activeMeetingSessionDiagnosticsSnapshot_->systemAudioTarget;
    else if (latestMeetingSessionDiagnostics_)
        systemAudioTarget = latestMeetingSessionDiagnostics_->systemAudioTarget;
    std::optional<QString> detectedAppDisplayName;
    if (lastDetectedMeetingApp_)
        detectedAppDisplayName = lastDetectedMeetingApp_->displayName;
    MeetingLiveSessionMetadata metadata = resolveLiveMeetingSessionMetadata(
        meetingSession_.effectiveMeetingCaptureSettings(), detectedAppDisplayName,
        systemAudioTarget, isSessionSummaryInProgress_, sessionSummaryWarningMessage_,
        saveMeetingAudioEnabled_, meetingSessionTranscriptionModeDescription());
    // A cloud selection counts as usable at once, an offline one only with a download record
    // behind its id. Otherwise the title keeps whatever the resolver left there, so the window
    // does not name a model that is not on disk.
    const std::optional<QString> id = offlineModelID(meetingModelSelection_);
    const bool usable =
        meetingModelSelection_.isCloud() || (id && modelDownloadState_.downloadedModelRecord(*id));
    if (usable) {
        if (const auto name = modelSelectionDisplayDescription(meetingModelSelection_))
            metadata.transcriptionModeTitle = *name;
    }
    return metadata;
}

MeetingLiveSessionMetadata DictationMenuController::resolveLiveMeetingSessionMetadata(
    const MeetingCaptureSettings& captureSettings, const std::optional<QString>& detectedAppDisplayName,
    const std::optional<QString>& systemAudioTarget, bool isSessionSummaryInProgress,
    const std::optional<QString>& sessionSummaryWarningMessage, bool isMeetingAudioRetentionEnabled,
    const QString& transcriptionModeDescription)
{
    MeetingLiveSessionMetadata metadata;
    metadata.includesMicrophone = captureSettings.includesMicrophone;

    const QString detectedName = detectedAppDisplayName.value_or(QString()).trimmed();
    const QString target = systemAudioTarget.value_or(QString()).trimmed();
    // The order decides. The all-apps scope wins even over a detected application, and a detected
    // name wins over the recorded target. With neither, a target such as "com.example.call" that
    // the table does not know is shown as that identifier, while "all_apps", "unknown" and blank
    // text count as no target.
    if (captureSettings.captureScope == MeetingCaptureScope::allApps)
        metadata.captureTarget = MeetingCaptureTarget::allSystemAudio();
    else if (!detectedName.isEmpty())
        metadata.captureTarget = MeetingCaptureTarget::detectedApp(detectedName);
    else if (!target.isEmpty() && target != QLatin1String("all_apps") && target != QLatin1String("unknown"))
        metadata.captureTarget = MeetingCaptureTarget::selectedApp(knownMeetingAppDisplayName(target).value_or(target));
    else
        metadata.captureTarget = MeetingCaptureTarget::unavailable();

    // A warning outranks running work: with both present the window shows the warning. A blank
    // warning counts as none.
    const QString warning = sessionSummaryWarningMessage.value_or(QString()).trimmed();
    if (!warning.isEmpty())
        metadata.summaryStatus = MeetingSummaryStatus::warning(warning);
    else if (isSessionSummaryInProgress)
        metadata.summaryStatus = MeetingSummaryStatus::inProgress(QStringLiteral("Summary work is running for this session."));
    else
        metadata.summaryStatus = MeetingSummaryStatus::idle();

    metadata.isMeetingAudioRetentionEnabled = isMeetingAudioRetentionEnabled;
    const QString mode = transcriptionModeDescription.trimmed();
    metadata.transcriptionModeDescription = mode.isEmpty() ? QStringLiteral("local:unavailable") : mode;
    return metadata;
}

} // namespace rezuror
