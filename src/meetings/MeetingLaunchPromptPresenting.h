#pragma once

#include "meetings/DetectedMeetingApp.h"
#include "meetings/MeetingNotificationPermissionStatus.h"

#include <functional>

namespace rezuror {

// The meeting prompts: notifications about a detected meeting application, the user's answer
// to them, and whether they may be shown. GUI thread only; the callbacks run on it.
class MeetingLaunchPromptPresenting {
public:
    virtual ~MeetingLaunchPromptPresenting();

    // "Record" on a start prompt.
    std::function<void(const DetectedMeetingApp&)> onRecordRequested;
    // "Stop Recording", "Keep Recording" and "Discard" on a stop prompt.
    std::function<void(const DetectedMeetingApp&)> onSummarizeRequested;
    std::function<void(const DetectedMeetingApp&)> onKeepRecordingRequested;
    std::function<void(const DetectedMeetingApp&)> onDiscardRequested;

    // Each posts its notification and returns at once.
    virtual void presentStartRecordingPrompt(const DetectedMeetingApp& app) = 0;
    virtual void presentNotifyOnlyNotification(const DetectedMeetingApp& app) = 0;
    virtual void presentStopAndSummarizePrompt(const DetectedMeetingApp& app) = 0;
    virtual void presentAutoRecordingStartedNotification(const DetectedMeetingApp& app) = 0;

    // Reads the status without blocking; `completion` runs once, on the GUI thread, on a
    // later turn of its event loop.
    virtual void currentPromptAuthorizationStatus(
        std::function<void(MeetingNotificationPermissionStatus)> completion) = 0;
    // Starts the request where one is still to be made and returns at once.
    virtual void requestPromptAuthorizationIfNeeded() = 0;
};

} // namespace rezuror
