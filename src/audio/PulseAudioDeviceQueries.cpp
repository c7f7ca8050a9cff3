/*
 * Answers questions about audio devices through the AudioHardware it is given, turning failed
 * queries into an empty list, zero channels or no value. Nothing is cached, so repeated calls
 * query the hardware again. audioDeviceID scans allDevices for a matching UID, and
 * resolvedTransportType uses that lookup to follow an aggregate device to its main sub-device.
 */
#include "audio/PulseAudioDeviceQueries.h"

namespace rezuror::PulseAudioDeviceQueries {

using platform::AudioDeviceID;
using platform::AudioHardware;

std::vector<AudioDeviceID> allDevices(AudioHardware& hardware)
{
    return hardware.deviceIDs().value_or(std::vector<AudioDeviceID>{});
}

std::optional<AudioDeviceID> audioDeviceID(AudioHardware& hardware, const QString& uid)
{
    for (const AudioDeviceID device : allDevices(hardware)) {
        const auto candidate = deviceUID(hardware, device);
        // An empty uid finds nothing, because deviceUID reports empty names as missing.
        if (candidate && *candidate == uid) {
            return device;
        }
    }
    return std::nullopt;
}

std::optional<QString> deviceUID(AudioHardware& hardware, AudioDeviceID device)
{
    const auto uid = hardware.deviceUID(device);
    if (!uid || uid->isEmpty()) {
        return std::nullopt;
    }
    return uid;
}

std::uint32_t inputChannelCount(AudioHardware& hardware, AudioDeviceID device)
{
    const auto streams = hardware.inputStreamChannelCounts(device);
    if (!streams) {
        return 0;
    }
    std::uint32_t total = 0;
    for (const std::uint32_t channels : *streams) {
        total += channels;
    }
    return total;
}

std::optional<std::uint32_t> resolvedTransportType(AudioHardware& hardware, AudioDeviceID device, int remainingDepth)
{
    const auto transport = hardware.transportType(device);
    if (!transport) {
        return std::nullopt;
    }
    // The depth bounds the recursion, since aggregates that name each other would otherwise never
    // end it. At depth 1, an aggregate whose main device is another aggregate still resolves to
    // aggregate.
    if (remainingDepth < 1 || *transport != platform::AudioTransportType::aggregate) {
        return transport;
    }
    const auto mainUID = hardware.aggregateMainSubDeviceUID(device);
    if (!mainUID || mainUID->isEmpty()) {
        return transport;
    }
    const auto mainDevice = audioDeviceID(hardware, *mainUID);
    if (!mainDevice) {
        return transport;
    }
    const auto resolved = resolvedTransportType(hardware, *mainDevice, remainingDepth - 1);
    // If the sub-device has no readable type, the aggregate's own type stands.
    return resolved ? resolved : transport;
}

} // namespace rezuror::PulseAudioDeviceQueries
