#pragma once

#include "meetings/DetectedMeetingApp.h"

#include <functional>

namespace rezuror {

// Reports known meeting applications as they launch (or first come to the front) and
// quit. The callbacks are set once before the first start and are called on the GUI thread.
class MeetingAppDetecting {
public:
    virtual ~MeetingAppDetecting();

    std::function<void(const DetectedMeetingApp&)> onMeetingAppLaunched;
    std::function<void(const DetectedMeetingApp&)> onMeetingAppTerminated;

    virtual void startMonitoring() = 0;
    // Ends watching and forgets what was seen.
    virtual void stopMonitoring() = 0;
};

// Detection switched off for good: never watches, never reports.
class NoOpMeetingAppDetector final : public MeetingAppDetecting {
public:
    void startMonitoring() override {}
    void stopMonitoring() override {}
};

} // namespace rezuror
