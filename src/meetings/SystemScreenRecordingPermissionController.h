#pragma once

#include "meetings/ScreenRecordingPermissionControlling.h"

#include <functional>

namespace rezuror {

namespace platform {
class UserDefaults;
}

// The sound server asks no permission before a client records its monitor sources, so the
// positive check is a probe: access is there when the server can be reached and offers an
// output to listen to. Once a probe succeeded the answer stays authorised for the life of the
// object. A request that finds no access leaves the marker
// "dictation.permission.screen.recording.requested" set, and the status then reads denied
// (until a probe succeeds) rather than not determined. On the GUI thread.
class SystemScreenRecordingPermissionController final : public ScreenRecordingPermissionControlling {
public:
    using Probe = std::function<bool()>;
    using Activation = std::function<void()>;

    // `activate` brings the program in front before it asks; may be empty.
    SystemScreenRecordingPermissionController(platform::UserDefaults& userDefaults, Probe probe,
                                              Activation activate = {});

    ScreenRecordingPermissionStatus currentStatus() override;
    bool requestAccess() override;

private:
    bool positiveCheck();

    platform::UserDefaults& userDefaults_;
    const Probe probe_;
    const Activation activate_;
    bool cachedIsAuthorized_ = false;
};

} // namespace rezuror
