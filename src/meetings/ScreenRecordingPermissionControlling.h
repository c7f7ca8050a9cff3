#pragma once

#include "meetings/ScreenRecordingPermissionStatus.h"

namespace rezuror {

// The permission to record other applications' audio.
class ScreenRecordingPermissionControlling {
public:
    virtual ~ScreenRecordingPermissionControlling() = default;
    virtual ScreenRecordingPermissionStatus currentStatus() = 0;
    // True when access is available afterwards.
    virtual bool requestAccess() = 0;
};

} // namespace rezuror
