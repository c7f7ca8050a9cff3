#pragma once

#include "meetings/MeetingSpeakerSettings.h"

namespace rezuror {

namespace platform {
class UserDefaults;
}

// Reads "dictation.meeting.speaker.sort.enabled" and
// "dictation.meeting.speaker.confidence.min"; nothing in the program writes them. Never
// fails: a missing or unreadable value gives its default.
class UserDefaultsMeetingSpeakerSettingsStore final {
public:
    explicit UserDefaultsMeetingSpeakerSettingsStore(const platform::UserDefaults& defaults);

    MeetingSpeakerSettings loadMeetingSpeakerSettings() const;

private:
    const platform::UserDefaults& defaults_;
};

} // namespace rezuror
