#pragma once

#include "platform/audio/AudioHardware.h"

#include <map>
#include <mutex>
#include <span>

namespace rezuror::platform {

// Audio hardware made of records, for tests: devices are added and removed by hand, and
// deliver() plays the audio thread, running the procs of the streams started on a device
// on the calling thread.
class InMemoryAudioHardware final : public AudioHardware {
public:
    struct Device {
        QString uid;
        QString name;
        std::vector<std::uint32_t> inputStreamChannelCounts;
        std::optional<double> nominalSampleRate = 48000.0;
        std::optional<std::uint32_t> transportType;
        std::optional<QString> aggregateMainSubDeviceUID;
        // Whether a stream on this device starts.
        bool canStart = true;
    };

    InMemoryAudioHardware();
    ~InMemoryAudioHardware() override;

    AudioDeviceID addDevice(const Device& device);
    void removeDevice(AudioDeviceID device);
    void setDefaultInputDevice(AudioDeviceID device);
    // Makes the device list, or the default-input read, fail.
    void setDeviceListReadable(bool readable);
    void setDefaultInputReadable(bool readable);
    void setCaptureAvailability(AudioCaptureAvailability availability);
    // System-audio side. A status makes the corresponding query fail with it.
    void setDefaultSystemOutputDevice(std::expected<std::uint32_t, AudioStatus> device);
    void setProcessObjects(std::expected<std::vector<AudioProcessObject>, AudioStatus> processes);
    void setTapStreamDescription(std::uint32_t tap, const AudioStreamDescription& description);

    // Runs one I/O cycle on every running stream of the device with these interleaved
    // samples (frames × the stream's channel count). Returns how many streams it reached.
    int deliver(AudioDeviceID device, std::span<const float> interleavedSamples);
    // A cycle whose render fails with `status`.
    int deliverRenderFailure(AudioDeviceID device, std::uint32_t frameCount, std::int32_t status);

    int runningStreamCount(AudioDeviceID device) const;
    // Formats of the streams started on the device, most recent last.
    std::vector<AudioFormat> startedFormats(AudioDeviceID device) const;

    std::optional<std::vector<AudioDeviceID>> deviceIDs() override;
    std::optional<AudioDeviceID> defaultInputDevice() override;
    std::optional<QString> deviceUID(AudioDeviceID device) override;
    std::optional<QString> deviceName(AudioDeviceID device) override;
    std::optional<std::vector<std::uint32_t>> inputStreamChannelCounts(AudioDeviceID device) override;
    std::optional<double> nominalSampleRate(AudioDeviceID device) override;
    std::optional<std::uint32_t> transportType(AudioDeviceID device) override;
    std::optional<QString> aggregateMainSubDeviceUID(AudioDeviceID device) override;
    AudioCaptureAvailability captureAvailability() override;
    std::expected<std::uint32_t, AudioStatus> defaultSystemOutputDevice() override;
    std::expected<std::vector<AudioProcessObject>, AudioStatus> processObjects() override;
    std::expected<AudioStreamDescription, AudioStatus> tapStreamDescription(std::uint32_t tap) override;
    ListenerToken addHardwareListener(std::function<void()> onChange) override;
    void removeHardwareListener(ListenerToken token) override;
    std::unique_ptr<AudioInputStream> makeInputStream(AudioDeviceID device, const AudioFormat& format,
                                                      AudioInputProc proc) override;

private:
    class Stream;
    struct StreamRecord {
        AudioDeviceID device;
        AudioFormat format;
        AudioInputProc proc;
    };
    friend class Stream;

    std::optional<Device> find(AudioDeviceID device) const;
    void notifyListeners();

    mutable std::recursive_mutex mutex_;
    std::map<AudioDeviceID, Device> devices_;
    std::vector<AudioDeviceID> order_;
    AudioDeviceID nextDevice_ = 1;
    AudioDeviceID defaultInput_ = unknownAudioDevice;
    bool deviceListReadable_ = true;
    bool defaultInputReadable_ = true;
    AudioCaptureAvailability availability_ = AudioCaptureAvailability::available;
    std::expected<std::uint32_t, AudioStatus> defaultOutput_ = 0;
    std::expected<std::vector<AudioProcessObject>, AudioStatus> processes_;
    std::map<std::uint32_t, AudioStreamDescription> taps_;
    std::map<ListenerToken, std::function<void()>> listeners_;
    ListenerToken nextListener_ = 1;
    std::map<std::uint64_t, StreamRecord> running_;
    std::uint64_t nextStream_ = 1;
    std::map<AudioDeviceID, std::vector<AudioFormat>> startedFormats_;
};

} // namespace rezuror::platform
