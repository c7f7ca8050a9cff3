#pragma once

#include "audio/PulseAudioSystemAudioCaptureError.h"
#include "platform/audio/AudioHardware.h"

#include <expected>

namespace rezuror {

// Reads for system-audio capture that fail with the server's status.
namespace PulseAudioPropertyReader {

std::expected<std::uint32_t, PulseAudioSystemAudioCaptureError> readDefaultSystemOutputDevice(
    platform::AudioHardware& hardware);
// The process object of a running application, by identifier (trimmed, any letter case);
// the one currently playing when several match.
std::expected<std::uint32_t, SystemAudioLookupError> resolveProcessObjectID(platform::AudioHardware& hardware,
                                                                           const QString& applicationIdentifier);
std::expected<std::uint32_t, PulseAudioSystemAudioCaptureError> translatePIDToProcessObjectID(
    platform::AudioHardware& hardware, std::int32_t pid);
std::expected<platform::AudioStreamDescription, PulseAudioSystemAudioCaptureError> readTapStreamBasicDescription(
    platform::AudioHardware& hardware, std::uint32_t tapID);

} // namespace PulseAudioPropertyReader

} // namespace rezuror
