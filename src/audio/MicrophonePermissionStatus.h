/*
 * Lists the four states that microphone access can be in.
 */
#pragma once

namespace rezuror {

enum class MicrophonePermissionStatus { notDetermined, authorized, denied, restricted };

} // namespace rezuror
