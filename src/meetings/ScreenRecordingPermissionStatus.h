#pragma once

namespace rezuror {

// Whether meetings may record other applications' audio (the desktop's monitor sources).
enum class ScreenRecordingPermissionStatus { notDetermined, authorized, denied };

} // namespace rezuror
