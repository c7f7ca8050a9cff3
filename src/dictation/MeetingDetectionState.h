#pragma once

#include "meetings/DetectedMeetingApp.h"
#include "meetings/MeetingDetectionBehavior.h"

#include <QSet>
#include <QString>

#include <optional>

namespace rezuror {

// The meeting-detection preferences and the application last detected (announced by
// meetingDetectionChanged()).
// The controller inherits it, and only the controller writes its values.
class MeetingDetectionState {
public:
    bool meetingDetectionEnabled() const { return meetingDetectionEnabled_; }
    MeetingDetectionBehavior meetingDetectionBehavior() const { return meetingDetectionBehavior_; }
    const QSet<QString>& monitoredMeetingAppIdentifiers() const
    {
        return monitoredMeetingAppIdentifiers_;
    }
    const std::optional<DetectedMeetingApp>& lastDetectedMeetingApp() const
    {
        return lastDetectedMeetingApp_;
    }

protected:
    MeetingDetectionState() = default;
    ~MeetingDetectionState() = default;

    bool meetingDetectionEnabled_ = false;
    MeetingDetectionBehavior meetingDetectionBehavior_ = MeetingDetectionBehavior::askEveryTime;
    QSet<QString> monitoredMeetingAppIdentifiers_;
    std::optional<DetectedMeetingApp> lastDetectedMeetingApp_;
};

} // namespace rezuror
