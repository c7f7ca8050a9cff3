#pragma once

#include "meetings/MeetingDetectionSettingsStoring.h"

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

// The detection preferences under "dictation.meeting.detection.enabled", ".behavior" and
// ".app.ids" (a sorted array of application identifiers).
class UserDefaultsMeetingDetectionSettingsStore final : public MeetingDetectionSettingsStoring {
public:
    explicit UserDefaultsMeetingDetectionSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }
    MeetingDetectionSettings loadMeetingDetectionSettings() const override;
    // Writes all three keys every time.
    void saveMeetingDetectionSettings(const MeetingDetectionSettings& settings) override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
