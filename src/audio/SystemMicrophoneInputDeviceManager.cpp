/*
 * Lists the microphones a user can choose from and finds the default one. Devices are read from
 * the audio hardware, filtered to those that can record and can be named, marked when they are the
 * default, and sorted for display. The UID is the identity handed out; the hardware's device
 * number serves only for queries within one listing.
 */
#include "audio/SystemMicrophoneInputDeviceManager.h"

#include "audio/PulseAudioDeviceQueries.h"

#include <QCollator>

#include <algorithm>

namespace rezuror {

using platform::AudioDeviceID;

MicrophoneInputDeviceManaging::~MicrophoneInputDeviceManaging() = default;

namespace {

struct CollectedDevice {
    QString uid;
    QString name;
    AudioDeviceID device;
};

std::vector<CollectedDevice> allAudioInputDevices(platform::AudioHardware& hardware)
{
    std::vector<CollectedDevice> collected;
    for (const AudioDeviceID device : PulseAudioDeviceQueries::allDevices(hardware)) {
        const auto streams = hardware.inputStreamChannelCounts(device);
        // Leaves out devices that offer no input: the stream query failed, it returned no streams,
        // or the channel count comes to zero.
        if (!streams || streams->empty() || PulseAudioDeviceQueries::inputChannelCount(hardware, device) == 0) {
            continue;
        }
        const auto uid = PulseAudioDeviceQueries::deviceUID(hardware, device);
        const auto name = hardware.deviceName(device);
        // Without a UID the device could not be selected, and without a name it could not be
        // shown.
        if (!uid || !name || name->isEmpty()) {
            continue;
        }
        QString shownName = *name;
        // A device whose UID or name carries the default-route prefix is shown under the common
        // default-route name, while its UID stays as it is.
        if (uid->startsWith(MicrophoneInputDevice::defaultRouteAggregatePrefix()) ||
            name->startsWith(MicrophoneInputDevice::defaultRouteAggregatePrefix())) {
            shownName = MicrophoneInputDevice::defaultRouteName();
        }
        collected.push_back({*uid, shownName, device});
    }
    return collected;
}

} // namespace

SystemMicrophoneInputDeviceManager::SystemMicrophoneInputDeviceManager(platform::AudioHardware& hardware)
    : hardware_(hardware)
{
}

std::optional<QString> SystemMicrophoneInputDeviceManager::defaultInputDeviceID()
{
    // availableInputDevices() calls this while holding a batch of its own, so the two nest.
    const platform::AudioDeviceQueryBatch batch(hardware_);
    const auto device = hardware_.defaultInputDevice();
    if (!device || *device == platform::unknownAudioDevice) {
        return std::nullopt;
    }
    return PulseAudioDeviceQueries::deviceUID(hardware_, *device);
}

void SystemMicrophoneInputDeviceManager::sortDevices(std::vector<MicrophoneInputDevice>& devices)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(devices.begin(), devices.end(),
                     [&collator](const MicrophoneInputDevice& left, const MicrophoneInputDevice& right) {
                         // The flag decides only when it differs; otherwise the names do, and
                         // devices with equal names keep the order they were listed in.
                         if (left.isDefault != right.isDefault) {
                             return left.isDefault;
                         }
                         return collator.compare(left.name, right.name) < 0;
                     });
}

std::vector<MicrophoneInputDevice> SystemMicrophoneInputDeviceManager::availableInputDevices()
{
    // Every device's name, UID, channels and transport from one reading of the list.
    const platform::AudioDeviceQueryBatch batch(hardware_);
    const std::optional<QString> defaultUID = defaultInputDeviceID();
    std::vector<MicrophoneInputDevice> devices;
    for (const CollectedDevice& collected : allAudioInputDevices(hardware_)) {
        MicrophoneInputDevice device;
        device.id = collected.uid;
        device.name = collected.name;
        // When there is no default UID, no device is marked and the list is ordered by name alone.
        device.isDefault = defaultUID && *defaultUID == collected.uid;
        device.transportType = PulseAudioDeviceQueries::resolvedTransportType(hardware_, collected.device, 3);
        devices.push_back(device);
    }
    sortDevices(devices);
    return devices;
}

} // namespace rezuror
