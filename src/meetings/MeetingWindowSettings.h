#pragma once

namespace rezuror {

// The meeting window's one setting.
struct MeetingWindowSettings {
    // Open the meeting window when a meeting session starts.
    bool autoOpenOnSessionStart = true;

    bool operator==(const MeetingWindowSettings&) const = default;
};

class MeetingWindowSettingsStoring {
public:
    virtual ~MeetingWindowSettingsStoring() = default;
    virtual MeetingWindowSettings loadMeetingWindowSettings() const = 0;
    virtual void saveMeetingWindowSettings(const MeetingWindowSettings& settings) = 0;
};

} // namespace rezuror
