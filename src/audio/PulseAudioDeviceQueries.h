#pragma once

#include "platform/audio/AudioHardware.h"

#include <QString>

#include <optional>
#include <vector>

namespace rezuror {

// Look-ups that never fail loudly: a failed query gives no value, an empty list or 0.
namespace PulseAudioDeviceQueries {

std::vector<platform::AudioDeviceID> allDevices(platform::AudioHardware& hardware);
// The device whose UID equals `uid` exactly (case matters).
std::optional<platform::AudioDeviceID> audioDeviceID(platform::AudioHardware& hardware, const QString& uid);
// No value when unreadable or empty.
std::optional<QString> deviceUID(platform::AudioHardware& hardware, platform::AudioDeviceID device);
// Sum over the device's input streams; 0 for a device without any.
std::uint32_t inputChannelCount(platform::AudioHardware& hardware, platform::AudioDeviceID device);
// The transport type, looking through aggregate devices to their main sub-device at most
// `remainingDepth` levels deep (callers pass 3).
std::optional<std::uint32_t> resolvedTransportType(platform::AudioHardware& hardware, platform::AudioDeviceID device,
                                                   int remainingDepth);

} // namespace PulseAudioDeviceQueries

} // namespace rezuror
