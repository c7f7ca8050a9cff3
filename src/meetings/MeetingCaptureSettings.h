#pragma once

#include "meetings/MeetingCaptureScope.h"

namespace rezuror {

// What a meeting capture takes: whose system audio, and whether the microphone beside it.
struct MeetingCaptureSettings {
    MeetingCaptureScope captureScope = MeetingCaptureScope::automatic;
    bool includesMicrophone = true;

    bool operator==(const MeetingCaptureSettings&) const = default;
};

class MeetingCaptureSettingsStoring {
public:
    virtual ~MeetingCaptureSettingsStoring() = default;
    virtual MeetingCaptureSettings loadMeetingCaptureSettings() const = 0;
    virtual void saveMeetingCaptureSettings(const MeetingCaptureSettings& settings) = 0;
};

} // namespace rezuror
