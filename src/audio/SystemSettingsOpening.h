#pragma once

namespace rezuror {

// The desktop settings pages that setup flows point to. On Linux the system-audio page is
// the sound server's output settings: there is no permission for it, only a server and an
// output to record from.
enum class SystemSettingsPage {
    microphonePrivacy,
    screenRecordingPrivacy,
    notifications,
    soundInput,
    accessibilityPrivacy,
};

// Opens those pages. A page the desktop does not have opens nothing, and `canOpen` says so
// beforehand, so that no button is offered that would do nothing.
class SystemSettingsOpening {
public:
    virtual ~SystemSettingsOpening();
    virtual void openMicrophonePrivacySettings() = 0;
    virtual void openScreenRecordingPrivacySettings() = 0;
    virtual void openNotificationsSettings() = 0;
    virtual void openSoundInputSettings() = 0;
    virtual void openAccessibilityPrivacySettings() = 0;
    virtual bool canOpen(SystemSettingsPage page) const = 0;
};

} // namespace rezuror
