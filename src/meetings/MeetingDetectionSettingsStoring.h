#pragma once

#include "meetings/MeetingDetectionSettings.h"

namespace rezuror {

// Where the detection preferences are kept. Never fails: what cannot be read loads as its
// default.
class MeetingDetectionSettingsStoring {
public:
    virtual ~MeetingDetectionSettingsStoring();
    virtual MeetingDetectionSettings loadMeetingDetectionSettings() const = 0;
    virtual void saveMeetingDetectionSettings(const MeetingDetectionSettings& settings) = 0;
};

} // namespace rezuror
