// Meeting capture: the recorder's segments reach the live session, and the capture settings.
#include "dictation/DictationMenuController.h"

#include "dictation/RecordingWindowPresenting.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "meetings/MeetingSessionJournal.h"
#include "meetings/SessionRecordingManaging.h"

#include <QPointer>

namespace rezuror {

void DictationMenuController::installMeetingCapture()
{
    if (dependencies_.meetingCaptureSettingsStore)
        meetingCaptureSettings_ = dependencies_.meetingCaptureSettingsStore->loadMeetingCaptureSettings();
    if (dependencies_.meetingWindowSettingsStore)
        meetingWindowSettings_ = dependencies_.meetingWindowSettingsStore->loadMeetingWindowSettings();
    if (!dependencies_.sessionRecordingManager || !dependencies_.meetingSessionCoordinator)
        return;
    // Each batch of new segments goes to the live session while the coordinator exists.
    QPointer<MeetingSessionCoordinator> coordinator(dependencies_.meetingSessionCoordinator);
    connect(dependencies_.meetingSessionCoordinator, &MeetingSessionCoordinator::changed, this,
            &DictationMenuController::meetingSessionChanged);
    // The floating recording window's meeting button shows or hides the meeting window.
    QPointer<DictationMenuController> self(this);
    if (dependencies_.recordingWindowPresenter)
        dependencies_.recordingWindowPresenter->setOnMeetingWindowToggleRequested([self, coordinator] {
            if (self && coordinator)
                coordinator->toggleWindow();
        });
    dependencies_.sessionRecordingManager->setOnTranscriptSegmentsAppended(
        [self, coordinator](const std::vector<TranscriptSegment>& segments) {
            // The journal takes every segment of the session, the last ones of its end too,
            // so that a crash before the session is stored loses none of them.
            if (self && self->meetingSession_.journaledSessionID_ &&
                self->dependencies_.meetingSessionJournal)
                (void)self->dependencies_.meetingSessionJournal->append(
                    *self->meetingSession_.journaledSessionID_, segments);
            if (coordinator)
                coordinator->appendSegments(segments);
        });
}

bool DictationMenuController::isMeetingWindowVisible() const
{
    return dependencies_.meetingSessionCoordinator && dependencies_.meetingSessionCoordinator->isMeetingWindowVisible();
}

void DictationMenuController::toggleMeetingWindow()
{
    if (dependencies_.meetingSessionCoordinator)
        dependencies_.meetingSessionCoordinator->toggleWindow();
}

void DictationMenuController::saveMeetingCaptureSettings(const MeetingCaptureSettings& settings)
{
    meetingCaptureSettings_ = settings;
    if (dependencies_.meetingCaptureSettingsStore)
        dependencies_.meetingCaptureSettingsStore->saveMeetingCaptureSettings(settings);
    emit settingsChanged();
}

void DictationMenuController::setMeetingCaptureScope(MeetingCaptureScope scope)
{
    if (scope == meetingCaptureSettings_.captureScope)
        return;
    MeetingCaptureSettings settings = meetingCaptureSettings_;
    settings.captureScope = scope;
    saveMeetingCaptureSettings(settings);
}

void DictationMenuController::setMeetingCaptureIncludesMicrophone(bool includesMicrophone)
{
    if (includesMicrophone == meetingCaptureSettings_.includesMicrophone)
        return;
    MeetingCaptureSettings settings = meetingCaptureSettings_;
    settings.includesMicrophone = includesMicrophone;
    saveMeetingCaptureSettings(settings);
}

} // namespace rezuror
