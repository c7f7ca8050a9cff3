#pragma once

namespace rezuror {

// Opens the desktop's settings pages that setup flows point to. A page the desktop does
// not have opens nothing.
class SystemSettingsOpening {
public:
    virtual ~SystemSettingsOpening();
    virtual void openMicrophonePrivacySettings() = 0;
    virtual void openScreenRecordingPrivacySettings() = 0;
    virtual void openNotificationsSettings() = 0;
    virtual void openSoundInputSettings() = 0;
    virtual void openAccessibilityPrivacySettings() = 0;
};

} // namespace rezuror
