// The meeting window's side of the controller: its one setting, and the live facts of the
// running capture it shows.
#include "dictation/DictationMenuController.h"

#include <QHash>

namespace rezuror {

namespace {

// Display names of the meeting applications a capture can target, by exact bundle id.
std::optional<QString> knownMeetingAppDisplayName(const QString& bundleIdentifier)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom")},
        {QStringLiteral("us.zoom.xos.CptHost"), QStringLiteral("Zoom (host)")},
        {QStringLiteral("com.microsoft.teams2"), QStringLiteral("Microsoft Teams")},
        {QStringLiteral("com.microsoft.teams"), QStringLiteral("Microsoft Teams (classic)")},
        {QStringLiteral("com.apple.FaceTime"), QStringLiteral("FaceTime")},
        {QStringLiteral("com.webex.meetingmanager"), QStringLiteral("Webex")},
        {QStringLiteral("com.cisco.webexmeetingsapp"), QStringLiteral("Webex Meetings")},
        {QStringLiteral("com.hammerandchisel.discord"), QStringLiteral("Discord")},
        {QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("Slack")},
    };
    const auto found = names.constFind(bundleIdentifier);
    if (found == names.cend())
        return std::nullopt;
    return *found;
}

} // namespace

void DictationMenuController::setMeetingWindowAutoOpenOnSessionStart(bool autoOpen)
{
    if (meetingWindowSettings_.autoOpenOnSessionStart == autoOpen)
        return;
    meetingWindowSettings_.autoOpenOnSessionStart = autoOpen;
    if (dependencies_.meetingWindowSettingsStore)
        dependencies_.meetingWindowSettingsStore->saveMeetingWindowSettings(meetingWindowSettings_);
    emit settingsChanged();
}

MeetingLiveSessionMetadata DictationMenuController::liveMeetingSessionMetadata() const
{
    std::optional<QString> systemAudioTarget;
    if (activeMeetingSessionDiagnosticsSnapshot_)
        systemAudioTarget = activeMeetingSessionDiagnosticsSnapshot_->systemAudioTarget;
    else if (latestMeetingSessionDiagnostics_)
        systemAudioTarget = latestMeetingSessionDiagnostics_->systemAudioTarget;
    // No detected application is kept by the controller yet, so the target is named from
    // the capture's own bundle id.
    return resolveLiveMeetingSessionMetadata(effectiveMeetingCaptureSettings(), std::nullopt, systemAudioTarget,
                                             isSessionSummaryInProgress_, sessionSummaryWarningMessage_,
                                             saveMeetingAudioEnabled_, meetingSessionTranscriptionModeDescription());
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
    if (captureSettings.captureScope == MeetingCaptureScope::allApps)
        metadata.captureTarget = MeetingCaptureTarget::allSystemAudio();
    else if (!detectedName.isEmpty())
        metadata.captureTarget = MeetingCaptureTarget::detectedApp(detectedName);
    else if (!target.isEmpty() && target != QLatin1String("all_apps") && target != QLatin1String("unknown"))
        metadata.captureTarget = MeetingCaptureTarget::selectedApp(knownMeetingAppDisplayName(target).value_or(target));
    else
        metadata.captureTarget = MeetingCaptureTarget::unavailable();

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
