#pragma once

namespace rezuror {

// The fix behind a ready-check row and the recovery button of a failed start.
enum class ReadyCheckAction {
    requestMicrophonePermission,
    openMicrophonePrivacySettings,
    openScreenRecordingPrivacySettings,
    openSoundInputSettings,
    openModelDownload,
    reregisterHotkey,
    openAppSettings,
};

} // namespace rezuror
