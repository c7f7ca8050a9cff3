#pragma once

#include "meetings/MeetingNotificationPermissionStatus.h"

#include <functional>

namespace rezuror {

// The meeting prompts' side of the desktop's notifications: whether they may be shown, and
// the request to allow them. GUI thread only.
class MeetingLaunchPromptPresenting {
public:
    virtual ~MeetingLaunchPromptPresenting();
    // Reads the status without blocking; `completion` runs once, on the GUI thread, on a
    // later turn of its event loop.
    virtual void currentPromptAuthorizationStatus(
        std::function<void(MeetingNotificationPermissionStatus)> completion) = 0;
    // Starts the request where one is still to be made and returns at once.
    virtual void requestPromptAuthorizationIfNeeded() = 0;
};

} // namespace rezuror
