// The meeting window's presenter, built once the controller it stops and asks exists.
#include "ui/CompositionRoot.h"

#include "meetings/MeetingSessionCoordinator.h"
#include "ui/SystemMeetingWindowPresenter.h"

#include <QPointer>

namespace rezuror {

void DictationServices::installMeetingWindowPresenter(DictationMenuController& controller)
{
    if (!meetingSessionCoordinator)
        return;
    QPointer<DictationMenuController> weakController(&controller);
    auto onStopRecordingRequested = [weakController] {
        if (!weakController || weakController->activeCaptureKind() != ActiveCaptureKind::meeting ||
            weakController->menuState().recordingState != DictationRecordingState::recording)
            return;
        weakController->stopDictation(false, false, true);
    };
    auto liveMetadata = [weakController] {
        // Without the controller: microphone included, all system audio, summary idle,
        // retention on, "local:unavailable".
        return weakController ? weakController->liveMeetingSessionMetadata()
                              : MeetingLiveSessionMetadata{};
    };
    meetingSessionCoordinator->setWindowPresenter(std::make_shared<SystemMeetingWindowPresenter>(
        *meetingSessionCoordinator, std::move(onStopRecordingRequested), std::move(liveMetadata),
        standardDefaults));
}

} // namespace rezuror
