#pragma once

#include "meetings/MeetingCaptureSettings.h"

namespace rezuror {

namespace platform {
class UserDefaults;
}

// The scope's raw value under "meeting.capture.scope" and the microphone flag under
// "meeting.capture.includes_microphone". Nothing is kept in memory: every load reads afresh.
class UserDefaultsMeetingCaptureSettingsStore final : public MeetingCaptureSettingsStoring {
public:
    explicit UserDefaultsMeetingCaptureSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    MeetingCaptureSettings loadMeetingCaptureSettings() const override;
    void saveMeetingCaptureSettings(const MeetingCaptureSettings& settings) override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
