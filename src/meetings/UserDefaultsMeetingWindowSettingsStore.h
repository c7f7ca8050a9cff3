#pragma once

#include "meetings/MeetingWindowSettings.h"

namespace rezuror {

namespace platform {
class UserDefaults;
}

// The flag under "meeting.window.auto_open_on_session_start", a Boolean; whatever else is
// stored there is read as the database reads a Boolean, and nothing stored means true.
class UserDefaultsMeetingWindowSettingsStore final : public MeetingWindowSettingsStoring {
public:
    explicit UserDefaultsMeetingWindowSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    MeetingWindowSettings loadMeetingWindowSettings() const override;
    void saveMeetingWindowSettings(const MeetingWindowSettings& settings) override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
