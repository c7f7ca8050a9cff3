/*
 * Keeps devices, default input, taps and running streams as plain records and drives them by hand.
 * Starting a stream files a copy of its proc in running_, and deliver() calls the procs filed for
 * a device with a renderer over the given samples. Adding or removing a device, or choosing
 * another default input, calls the registered listeners before returning; the other setters only
 * store their value. One recursive mutex guards all of it and stays held while procs and listeners
 * run, so these may query the hardware again on the same thread.
 */
#include "platform/audio/InMemoryAudioHardware.h"

#include <algorithm>

namespace rezuror::platform {

// A handle whose running state is its entry in running_. It keeps a reference to the hardware,
// which must outlive it because the destructor calls stop().
class InMemoryAudioHardware::Stream final : public AudioInputStream {
public:
    Stream(InMemoryAudioHardware& hardware, AudioDeviceID device, const AudioFormat& format, AudioInputProc proc)
        : hardware_(hardware), device_(device), format_(format), proc_(std::move(proc))
    {
    }
    ~Stream() override { stop(); }

    bool start() override
    {
        std::lock_guard lock(hardware_.mutex_);
        const auto device = hardware_.find(device_);
        // Looked up at each start, so a stream whose device was removed after makeInputStream
        // refuses to start.
        if (!device || !device->canStart) {
            return false;
        }
        // An id of 0 means not started. A repeated start succeeds without filing a second record
        // or format.
        if (id_ == 0) {
            id_ = hardware_.nextStream_++;
            // The record gets its own copies, so deliver() works without touching the Stream
            // object.
            hardware_.running_.emplace(id_, StreamRecord{device_, format_, proc_});
            // This history only grows: neither stop() nor removeDevice() takes a format out.
            hardware_.startedFormats_[device_].push_back(format_);
        }
        return true;
    }

    void stop() override
    {
        std::lock_guard lock(hardware_.mutex_);
        if (id_ != 0) {
            // The entry may be gone already when the device was removed; erasing a missing id does
            // nothing.
            hardware_.running_.erase(id_);
            id_ = 0;
        }
    }

private:
    InMemoryAudioHardware& hardware_;
    AudioDeviceID device_;
    AudioFormat format_;
    AudioInputProc proc_;
    std::uint64_t id_ = 0;
};

namespace {

// Copies interleaved samples into the buffer a proc offers. It only borrows the samples, so it is
// of use just for the duration of the proc call.
class InterleavedRenderer final : public AudioInputRenderer {
public:
    InterleavedRenderer(const float* samples, std::uint32_t frames, std::int32_t failure)
        : samples_(samples), frames_(frames), failure_(failure)
    {
    }

    std::int32_t render(AudioPCMBuffer& buffer) override
    {
        // A failure returns before samples_ is read, which lets deliverRenderFailure() pass a null
        // pointer with its status.
        if (failure_ != 0) {
            return failure_;
        }
        const std::uint32_t channels = buffer.format().channelCount();
        // The smaller count wins: 480 delivered frames and a frame length of 256 copy 256. With
        // fewer delivered frames, the rest of the buffer is left as it was.
        const std::uint32_t frames = std::min(frames_, buffer.frameLength());
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            float* plane = buffer.floatChannelData(channel);
            // Null here means the buffer's format is not 32-bit float.
            if (plane == nullptr) {
                return -1;
            }
            for (std::uint32_t frame = 0; frame < frames; ++frame) {
                // In stereo, frame 2 of channel 1 reads samples_[5] and writes element 2 of a
                // separate plane, or element 4 from the channel's start when the buffer is
                // interleaved.
                plane[frame * buffer.stride()] = samples_[frame * channels + channel];
            }
        }
        return 0;
    }

private:
    const float* samples_;
    std::uint32_t frames_;
    std::int32_t failure_;
};

} // namespace

InMemoryAudioHardware::InMemoryAudioHardware() = default;
InMemoryAudioHardware::~InMemoryAudioHardware() = default;

AudioDeviceID InMemoryAudioHardware::addDevice(const Device& device)
{
    AudioDeviceID id;
    {
        std::lock_guard lock(mutex_);
        id = nextDevice_++;
        devices_.emplace(id, device);
        order_.push_back(id);
    }
    // The device is in both devices_ and order_ by now, so a listener that asks for the list finds
    // it.
    notifyListeners();
    return id;
}

void InMemoryAudioHardware::removeDevice(AudioDeviceID device)
{
    {
        std::lock_guard lock(mutex_);
        devices_.erase(device);
        order_.erase(std::remove(order_.begin(), order_.end(), device), order_.end());
        if (defaultInput_ == device) {
            // Without this the default would go on naming a device that no longer exists.
            defaultInput_ = unknownAudioDevice;
        }
        // Streams of the device end silently: their procs are not called again, and nothing tells
        // the stream objects.
        std::erase_if(running_, [device](const auto& entry) { return entry.second.device == device; });
    }
    notifyListeners();
}

void InMemoryAudioHardware::setDefaultInputDevice(AudioDeviceID device)
{
    {
        std::lock_guard lock(mutex_);
        // Stored without a check that the device exists.
        defaultInput_ = device;
    }
    notifyListeners();
}

void InMemoryAudioHardware::setDeviceListReadable(bool readable)
{
    std::lock_guard lock(mutex_);
    deviceListReadable_ = readable;
}

void InMemoryAudioHardware::setDefaultInputReadable(bool readable)
{
    std::lock_guard lock(mutex_);
    defaultInputReadable_ = readable;
}

void InMemoryAudioHardware::setCaptureAvailability(AudioCaptureAvailability availability)
{
    std::lock_guard lock(mutex_);
    availability_ = availability;
}

int InMemoryAudioHardware::deliver(AudioDeviceID device, std::span<const float> interleavedSamples)
{
    // Held across the procs, so stop() on another thread returns only after the cycle, and no proc
    // runs afterwards.
    std::lock_guard lock(mutex_);
    int reached = 0;
    for (const auto& [id, record] : running_) {
        if (record.device == device) {
            const std::uint32_t channels = record.format.channelCount();
            // Integer division drops an incomplete last frame: 7 samples give a stereo stream 3
            // frames. Each stream divides by its own channel count.
            const auto frames = static_cast<std::uint32_t>(interleavedSamples.size() / channels);
            InterleavedRenderer renderer(interleavedSamples.data(), frames, 0);
            record.proc(frames, renderer);
            ++reached;
        }
    }
    return reached;
}

int InMemoryAudioHardware::deliverRenderFailure(AudioDeviceID device, std::uint32_t frameCount, std::int32_t status)
{
    std::lock_guard lock(mutex_);
    int reached = 0;
    for (const auto& [id, record] : running_) {
        if (record.device == device) {
            InterleavedRenderer renderer(nullptr, frameCount, status);
            // The proc learns of the failure only from the value render() returns.
            record.proc(frameCount, renderer);
            ++reached;
        }
    }
    return reached;
}

int InMemoryAudioHardware::runningStreamCount(AudioDeviceID device) const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(running_.begin(), running_.end(),
                                          [device](const auto& entry) { return entry.second.device == device; }));
}

std::vector<AudioFormat> InMemoryAudioHardware::startedFormats(AudioDeviceID device) const
{
    std::lock_guard lock(mutex_);
    const auto found = startedFormats_.find(device);
    return found == startedFormats_.end() ? std::vector<AudioFormat>{} : found->second;
}

// Takes no lock, so callers hold mutex_. The result is a copy and stays usable after the device is
// removed.
std::optional<InMemoryAudioHardware::Device> InMemoryAudioHardware::find(AudioDeviceID device) const
{
    const auto found = devices_.find(device);
    if (found == devices_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void InMemoryAudioHardware::notifyListeners()
{
    // Held while listeners run, so that removal waits for a running listener.
    std::lock_guard lock(mutex_);
    // Copied so that a listener may add or remove listeners. One removed during the round is still
    // called in it.
    const auto listeners = listeners_;
    for (const auto& [token, listener] : listeners) {
        listener();
    }
}

std::optional<std::vector<AudioDeviceID>> InMemoryAudioHardware::deviceIDs()
{
    std::lock_guard lock(mutex_);
    if (!deviceListReadable_) {
        return std::nullopt;
    }
    return order_;
}

std::optional<AudioDeviceID> InMemoryAudioHardware::defaultInputDevice()
{
    std::lock_guard lock(mutex_);
    if (!defaultInputReadable_) {
        return std::nullopt;
    }
    return defaultInput_;
}

std::optional<QString> InMemoryAudioHardware::deviceUID(AudioDeviceID device)
{
    std::lock_guard lock(mutex_);
    const auto found = find(device);
    return found ? std::optional<QString>(found->uid) : std::nullopt;
}

std::optional<QString> InMemoryAudioHardware::deviceName(AudioDeviceID device)
{
    std::lock_guard lock(mutex_);
    const auto found = find(device);
    return found ? std::optional<QString>(found->name) : std::nullopt;
}

std::optional<std::vector<std::uint32_t>> InMemoryAudioHardware::inputStreamChannelCounts(AudioDeviceID device)
{
    std::lock_guard lock(mutex_);
    const auto found = find(device);
    return found ? std::optional(found->inputStreamChannelCounts) : std::nullopt;
}

std::optional<double> InMemoryAudioHardware::nominalSampleRate(AudioDeviceID device)
{
    std::lock_guard lock(mutex_);
    const auto found = find(device);
    // Unknown device and device without a rate give the same empty answer.
    return found ? found->nominalSampleRate : std::nullopt;
}

std::optional<std::uint32_t> InMemoryAudioHardware::transportType(AudioDeviceID device)
{
    std::lock_guard lock(mutex_);
    const auto found = find(device);
    return found ? found->transportType : std::nullopt;
}

std::optional<QString> InMemoryAudioHardware::aggregateMainSubDeviceUID(AudioDeviceID device)
{
    std::lock_guard lock(mutex_);
    const auto found = find(device);
    return found ? found->aggregateMainSubDeviceUID : std::nullopt;
}

AudioCaptureAvailability InMemoryAudioHardware::captureAvailability()
{
    std::lock_guard lock(mutex_);
    return availability_;
}

void InMemoryAudioHardware::setDefaultSystemOutputDevice(std::expected<std::uint32_t, AudioStatus> device)
{
    std::lock_guard lock(mutex_);
    defaultOutput_ = device;
}

void InMemoryAudioHardware::setProcessObjects(std::expected<std::vector<AudioProcessObject>, AudioStatus> processes)
{
    std::lock_guard lock(mutex_);
    processes_ = std::move(processes);
}

void InMemoryAudioHardware::setTapStreamDescription(std::uint32_t tap, const AudioStreamDescription& description)
{
    std::lock_guard lock(mutex_);
    taps_[tap] = description;
}

std::expected<std::uint32_t, AudioStatus> InMemoryAudioHardware::defaultSystemOutputDevice()
{
    std::lock_guard lock(mutex_);
    return defaultOutput_;
}

std::expected<std::vector<AudioProcessObject>, AudioStatus> InMemoryAudioHardware::processObjects()
{
    std::lock_guard lock(mutex_);
    return processes_;
}

std::expected<AudioStreamDescription, AudioStatus> InMemoryAudioHardware::tapStreamDescription(std::uint32_t tap)
{
    std::lock_guard lock(mutex_);
    const auto found = taps_.find(tap);
    if (found == taps_.end()) {
        // The status an unknown object gives ('!obj' as four characters).
        return std::unexpected(AudioStatus{0x216f626a});
    }
    return found->second;
}

AudioHardware::ListenerToken InMemoryAudioHardware::addHardwareListener(std::function<void()> onChange)
{
    std::lock_guard lock(mutex_);
    // Tokens count upwards and are not handed out again, so an old token cannot remove a newer
    // listener.
    const ListenerToken token = nextListener_++;
    listeners_.emplace(token, std::move(onChange));
    return token;
}

void InMemoryAudioHardware::removeHardwareListener(ListenerToken token)
{
    std::lock_guard lock(mutex_);
    listeners_.erase(token);
}

std::unique_ptr<AudioInputStream> InMemoryAudioHardware::makeInputStream(AudioDeviceID device,
                                                                         const AudioFormat& format,
                                                                         AudioInputProc proc)
{
    std::lock_guard lock(mutex_);
    // canStart is not tested here but in start(), so a device that refuses to run still gives a
    // stream object. Other sample types are refused because the renderer writes floats only.
    if (!find(device) || format.commonFormat() != AudioCommonFormat::pcmFloat32) {
        return nullptr;
    }
    return std::make_unique<Stream>(*this, device, format, std::move(proc));
}

} // namespace rezuror::platform
