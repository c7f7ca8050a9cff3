#include "platform/audio/PulseAudioHardware.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

namespace rezuror::platform {

struct PulseAudioHardware::SourceRecord {
    std::uint32_t index = PA_INVALID_INDEX;
    QString name;
    QString description;
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    bool isMonitor = false;
    QString bus;
    QString formFactor;
};

template <typename Record>
struct ListQuery {
    pa_threaded_mainloop* mainLoop = nullptr;
    std::vector<Record> records;
    bool finished = false;
    bool failed = false;
};

namespace {

// Pulse indexes start at 0; device ids never are 0.
AudioDeviceID deviceIDForIndex(std::uint32_t index)
{
    return index + 1;
}

QString propertyOf(const pa_proplist* properties, const char* key)
{
    const char* value = properties != nullptr ? pa_proplist_gets(properties, key) : nullptr;
    return value != nullptr ? QString::fromUtf8(value) : QString();
}

PulseAudioHardware::SourceRecord recordOf(const pa_source_info& info)
{
    PulseAudioHardware::SourceRecord record;
    record.index = info.index;
    record.name = QString::fromUtf8(info.name != nullptr ? info.name : "");
    record.description = QString::fromUtf8(info.description != nullptr ? info.description : "");
    record.channels = info.sample_spec.channels;
    record.rate = info.sample_spec.rate;
    record.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
    record.bus = propertyOf(info.proplist, PA_PROP_DEVICE_BUS);
    record.formFactor = propertyOf(info.proplist, PA_PROP_DEVICE_FORM_FACTOR);
    return record;
}

// The callback of every list request: one call per entry, then one with eol set.
template <typename Info, typename Record, Record (*convert)(const Info&)>
void collectEntry(pa_context*, const Info* info, int eol, void* userdata)
{
    auto* query = static_cast<ListQuery<Record>*>(userdata);
    if (eol < 0) {
        query->failed = true;
    }
    if (eol != 0) {
        query->finished = true;
        pa_threaded_mainloop_signal(query->mainLoop, 0);
        return;
    }
    if (info != nullptr) {
        query->records.push_back(convert(*info));
    }
}

struct SinkRecord {
    std::uint32_t index = PA_INVALID_INDEX;
    QString name;
};

SinkRecord sinkRecordOf(const pa_sink_info& info)
{
    return {info.index, QString::fromUtf8(info.name != nullptr ? info.name : "")};
}

AudioProcessObject processObjectOf(const pa_sink_input_info& info)
{
    AudioProcessObject process;
    process.id = deviceIDForIndex(info.index);
    for (const char* key : {PA_PROP_APPLICATION_ID, PA_PROP_APPLICATION_PROCESS_BINARY, PA_PROP_APPLICATION_NAME}) {
        const QString value = propertyOf(info.proplist, key);
        if (!value.isEmpty() && !process.bundleIdentifiers.contains(value)) {
            process.bundleIdentifiers.append(value);
        }
    }
    bool numeric = false;
    const int pid = propertyOf(info.proplist, PA_PROP_APPLICATION_PROCESS_ID).toInt(&numeric);
    if (numeric) {
        process.pid = pid;
    }
    process.isRunningOutput = info.corked == 0;
    return process;
}

struct ServerQuery {
    pa_threaded_mainloop* mainLoop = nullptr;
    std::optional<QString> defaultSource;
    std::optional<QString> defaultSink;
    bool finished = false;
};

void collectServer(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* query = static_cast<ServerQuery*>(userdata);
    if (info != nullptr) {
        query->defaultSource = QString::fromUtf8(info->default_source_name != nullptr ? info->default_source_name : "");
        query->defaultSink = QString::fromUtf8(info->default_sink_name != nullptr ? info->default_sink_name : "");
    }
    query->finished = true;
    pa_threaded_mainloop_signal(query->mainLoop, 0);
}

void signalMainLoop(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

} // namespace

// Locks the main loop unless the caller already runs on its thread (where callbacks hold
// the lock already).
class PulseAudioHardware::MainLoopLock {
public:
    explicit MainLoopLock(pa_threaded_mainloop* mainLoop)
        : mainLoop_(pa_threaded_mainloop_in_thread(mainLoop) ? nullptr : mainLoop)
    {
        if (mainLoop_ != nullptr) {
            pa_threaded_mainloop_lock(mainLoop_);
        }
    }
    ~MainLoopLock()
    {
        if (mainLoop_ != nullptr) {
            pa_threaded_mainloop_unlock(mainLoop_);
        }
    }
    MainLoopLock(const MainLoopLock&) = delete;
    MainLoopLock& operator=(const MainLoopLock&) = delete;

private:
    pa_threaded_mainloop* mainLoop_;
};

// One record stream. The read callback runs on the main loop thread with the loop locked,
// so stop(), which takes the same lock, returns only once no callback runs.
class PulseAudioHardware::InputStream final : public AudioInputStream, private AudioInputRenderer {
public:
    InputStream(PulseAudioHardware& hardware, QString sourceName, const AudioFormat& format, AudioInputProc proc)
        : hardware_(hardware), sourceName_(std::move(sourceName)), format_(format), proc_(std::move(proc))
    {
    }
    ~InputStream() override { stop(); }

    bool start() override
    {
        MainLoopLock lock(hardware_.mainLoop_);
        if (stream_ != nullptr) {
            return true;
        }
        if (!hardware_.ensureConnected()) {
            return false;
        }
        pa_sample_spec sampleFormat{};
        sampleFormat.format = PA_SAMPLE_FLOAT32LE;
        sampleFormat.rate = static_cast<std::uint32_t>(format_.sampleRate());
        sampleFormat.channels = static_cast<std::uint8_t>(format_.channelCount());
        pa_channel_map map;
        if (!pa_sample_spec_valid(&sampleFormat) ||
            pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT) == nullptr) {
            return false;
        }
        frameBytes_ = pa_frame_size(&sampleFormat);
        stream_ = pa_stream_new(hardware_.context_, "Microphone", &sampleFormat, &map);
        if (stream_ == nullptr) {
            return false;
        }
        pa_stream_set_state_callback(stream_, &InputStream::stateChanged, this);
        pa_stream_set_read_callback(stream_, &InputStream::dataAvailable, this);
        pa_buffer_attr attributes;
        std::memset(&attributes, 0xff, sizeof attributes);
        // About one capture cycle of 10 ms per delivery, as an audio device would.
        attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &sampleFormat));
        const QByteArray source = sourceName_.toUtf8();
        // The stream stays on its device: a capture that loses its device ends rather than
        // wandering to another microphone.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream_, source.constData(), &attributes, flags) < 0) {
            release();
            return false;
        }
        const bool ready = hardware_.waitUntil([this] {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!ready || pa_stream_get_state(stream_) != PA_STREAM_READY) {
            release();
            return false;
        }
        isRecording_ = true;
        return true;
    }

    void stop() override
    {
        MainLoopLock lock(hardware_.mainLoop_);
        release();
    }

    void setDeviceLostHandler(std::function<void()> onLost) override
    {
        MainLoopLock lock(hardware_.mainLoop_);
        deviceLost_ = std::move(onLost);
    }

private:
    void release()
    {
        if (stream_ == nullptr) {
            return;
        }
        isRecording_ = false;
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
            pa_stream_disconnect(stream_);
        }
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    static void stateChanged(pa_stream* stream, void* userdata)
    {
        auto* self = static_cast<InputStream*>(userdata);
        // A recording stream that fails was killed by the server: with PA_STREAM_DONT_MOVE
        // that is what happens when its source goes away.
        if (self->isRecording_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            self->isRecording_ = false;
            if (self->deviceLost_) {
                self->deviceLost_();
            }
        }
        pa_threaded_mainloop_signal(self->hardware_.mainLoop_, 0);
    }

    static void dataAvailable(pa_stream* stream, size_t, void* userdata)
    {
        auto* self = static_cast<InputStream*>(userdata);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            // A hole in the record stream carries no samples; it is skipped.
            if (data != nullptr) {
                self->peeked_ = static_cast<const float*>(data);
                self->peekedFrames_ = static_cast<std::uint32_t>(bytes / self->frameBytes_);
                if (self->peekedFrames_ > 0) {
                    self->proc_(self->peekedFrames_, *self);
                }
                self->peeked_ = nullptr;
            }
            pa_stream_drop(stream);
        }
    }

    // Pulse delivers interleaved frames; capture buffers have one plane per channel.
    std::int32_t render(AudioPCMBuffer& buffer) override
    {
        if (peeked_ == nullptr) {
            return -1;
        }
        const std::uint32_t channels = format_.channelCount();
        const std::uint32_t frames = std::min(peekedFrames_, buffer.frameLength());
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            float* plane = buffer.floatChannelData(channel);
            if (plane == nullptr) {
                return -1;
            }
            const std::uint32_t stride = buffer.stride();
            for (std::uint32_t frame = 0; frame < frames; ++frame) {
                plane[frame * stride] = peeked_[frame * channels + channel];
            }
        }
        return 0;
    }

    PulseAudioHardware& hardware_;
    const QString sourceName_;
    const AudioFormat format_;
    const AudioInputProc proc_;
    pa_stream* stream_ = nullptr;
    // Both guarded by the main loop lock.
    bool isRecording_ = false;
    std::function<void()> deviceLost_;
    size_t frameBytes_ = 1;
    const float* peeked_ = nullptr;
    std::uint32_t peekedFrames_ = 0;
};

PulseAudioHardware::PulseAudioHardware(QString applicationName, std::chrono::milliseconds timeout)
    : applicationName_(std::move(applicationName)), timeout_(timeout)
{
    mainLoop_ = pa_threaded_mainloop_new();
    if (mainLoop_ != nullptr) {
        pa_threaded_mainloop_set_name(mainLoop_, "rezuror-audio");
        if (pa_threaded_mainloop_start(mainLoop_) < 0) {
            pa_threaded_mainloop_free(mainLoop_);
            mainLoop_ = nullptr;
        }
    }
}

PulseAudioHardware::~PulseAudioHardware()
{
    if (mainLoop_ == nullptr) {
        return;
    }
    pa_threaded_mainloop_lock(mainLoop_);
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(mainLoop_);
    pa_threaded_mainloop_stop(mainLoop_);
    pa_threaded_mainloop_free(mainLoop_);
}

void PulseAudioHardware::contextStateChanged(pa_context*, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<PulseAudioHardware*>(userdata)->mainLoop_, 0);
}

void PulseAudioHardware::subscriptionEvent(pa_context* context, int eventType, void* userdata)
{
    auto* self = static_cast<PulseAudioHardware*>(userdata);
    const int facility = eventType & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int kind = eventType & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if ((facility == PA_SUBSCRIPTION_EVENT_SOURCE || facility == PA_SUBSCRIPTION_EVENT_SINK) &&
        (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE)) {
        self->notifyListeners();
        return;
    }
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER && kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
        // The server changes for many reasons; only a new default source counts.
        pa_operation* operation = pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* hardware = static_cast<PulseAudioHardware*>(data);
                if (info == nullptr) {
                    return;
                }
                const QString current =
                    QString::fromUtf8(info->default_source_name != nullptr ? info->default_source_name : "");
                if (current != hardware->knownDefaultSource_) {
                    hardware->knownDefaultSource_ = current;
                    hardware->notifyListeners();
                }
            },
            self);
        if (operation != nullptr) {
            pa_operation_unref(operation);
        }
    }
}

void PulseAudioHardware::notifyListeners()
{
    // A copy, so that a listener may add or remove listeners.
    const auto listeners = listeners_;
    for (const auto& [token, listener] : listeners) {
        listener();
    }
}

bool PulseAudioHardware::waitUntil(const std::function<bool()>& done)
{
    if (done()) {
        return true;
    }
    // A time event wakes the wait at the deadline even when the server never answers.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainLoop_);
    struct timeval deadline;
    pa_gettimeofday(&deadline);
    pa_timeval_add(&deadline, static_cast<pa_usec_t>(timeout_.count()) * PA_USEC_PER_MSEC);
    pa_time_event* alarm = api->time_new(api, &deadline, &signalMainLoop, mainLoop_);
    bool finished = false;
    for (;;) {
        if (done()) {
            finished = true;
            break;
        }
        struct timeval now;
        pa_gettimeofday(&now);
        if (pa_timeval_cmp(&now, &deadline) >= 0) {
            break;
        }
        pa_threaded_mainloop_wait(mainLoop_);
    }
    if (alarm != nullptr) {
        api->time_free(alarm);
    }
    return finished;
}

bool PulseAudioHardware::ensureConnected()
{
    if (mainLoop_ == nullptr) {
        return false;
    }
    if (context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        return true;
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    const QByteArray name = applicationName_.toUtf8();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainLoop_), name.constData());
    if (context_ == nullptr) {
        lastError_ = PA_ERR_INTERNAL;
        return false;
    }
    pa_context_set_state_callback(context_, &PulseAudioHardware::contextStateChanged, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        lastError_ = pa_context_errno(context_);
        return false;
    }
    const bool settled = waitUntil([this] {
        const pa_context_state_t state = pa_context_get_state(context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        lastError_ = settled ? pa_context_errno(context_) : PA_ERR_TIMEOUT;
        return false;
    }
    lastError_ = 0;
    pa_context_set_subscribe_callback(
        context_,
        [](pa_context* context, pa_subscription_event_type_t eventType, std::uint32_t, void* userdata) {
            subscriptionEvent(context, static_cast<int>(eventType), userdata);
        },
        this);
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK |
                                                          PA_SUBSCRIPTION_MASK_SERVER);
    if (pa_operation* operation = pa_context_subscribe(context_, mask, nullptr, nullptr)) {
        pa_operation_unref(operation);
    }
    knownDefaultSource_ = defaultSourceName().value_or(QString());
    return true;
}

std::optional<std::vector<PulseAudioHardware::SourceRecord>> PulseAudioHardware::listSources()
{
    if (!ensureConnected()) {
        return std::nullopt;
    }
    ListQuery<SourceRecord> query;
    query.mainLoop = mainLoop_;
    return finishListQuery(
        pa_context_get_source_info_list(context_, &collectEntry<pa_source_info, SourceRecord, &recordOf>, &query),
        query);
}

std::optional<PulseAudioHardware::SourceRecord> PulseAudioHardware::sourceForDevice(AudioDeviceID device)
{
    const auto sources = listSources();
    if (!sources || device == unknownAudioDevice) {
        return std::nullopt;
    }
    for (const SourceRecord& source : *sources) {
        if (!source.isMonitor && deviceIDForIndex(source.index) == device) {
            return source;
        }
    }
    return std::nullopt;
}

bool PulseAudioHardware::awaitOperation(pa_operation* operation, const bool& finished)
{
    if (operation == nullptr) {
        return false;
    }
    waitUntil([&] { return finished || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); });
    // An answer that never came must not reach a query object that is about to go.
    if (!finished) {
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    return finished;
}

template <typename Record>
std::optional<std::vector<Record>> PulseAudioHardware::finishListQuery(pa_operation* operation, ListQuery<Record>& query)
{
    if (!awaitOperation(operation, query.finished) || query.failed) {
        return std::nullopt;
    }
    return std::move(query.records);
}

std::optional<std::pair<QString, QString>> PulseAudioHardware::defaultDeviceNames()
{
    ServerQuery query;
    query.mainLoop = mainLoop_;
    if (!awaitOperation(pa_context_get_server_info(context_, &collectServer, &query), query.finished) ||
        !query.defaultSource || !query.defaultSink) {
        return std::nullopt;
    }
    return std::pair(*query.defaultSource, *query.defaultSink);
}

std::optional<QString> PulseAudioHardware::defaultSourceName()
{
    const auto names = defaultDeviceNames();
    return names ? std::optional(names->first) : std::nullopt;
}

AudioStatus PulseAudioHardware::failureStatus() const
{
    const int error = context_ != nullptr ? pa_context_errno(context_) : lastError_;
    return error != 0 ? error : (lastError_ != 0 ? lastError_ : PA_ERR_UNKNOWN);
}

std::expected<std::uint32_t, AudioStatus> PulseAudioHardware::defaultSystemOutputDevice()
{
    MainLoopLock lock(mainLoop_);
    if (!ensureConnected()) {
        return std::unexpected(failureStatus());
    }
    const auto names = defaultDeviceNames();
    ListQuery<SinkRecord> query;
    query.mainLoop = mainLoop_;
    const auto sinks = finishListQuery(
        pa_context_get_sink_info_list(context_, &collectEntry<pa_sink_info, SinkRecord, &sinkRecordOf>, &query), query);
    if (!names || !sinks) {
        return std::unexpected(failureStatus());
    }
    for (const SinkRecord& sink : *sinks) {
        if (sink.name == names->second) {
            return deviceIDForIndex(sink.index);
        }
    }
    return std::unexpected(AudioStatus{PA_ERR_NOENTITY});
}

std::expected<std::vector<AudioProcessObject>, AudioStatus> PulseAudioHardware::processObjects()
{
    MainLoopLock lock(mainLoop_);
    if (!ensureConnected()) {
        return std::unexpected(failureStatus());
    }
    ListQuery<AudioProcessObject> query;
    query.mainLoop = mainLoop_;
    auto processes = finishListQuery(
        pa_context_get_sink_input_info_list(
            context_, &collectEntry<pa_sink_input_info, AudioProcessObject, &processObjectOf>, &query),
        query);
    if (!processes) {
        return std::unexpected(failureStatus());
    }
    return std::move(*processes);
}

std::expected<AudioStreamDescription, AudioStatus> PulseAudioHardware::tapStreamDescription(std::uint32_t)
{
    return std::unexpected(AudioStatus{PA_ERR_NOTSUPPORTED});
}

std::optional<std::vector<AudioDeviceID>> PulseAudioHardware::deviceIDs()
{
    MainLoopLock lock(mainLoop_);
    const auto sources = listSources();
    if (!sources) {
        return std::nullopt;
    }
    std::vector<AudioDeviceID> devices;
    for (const SourceRecord& source : *sources) {
        if (!source.isMonitor) {
            devices.push_back(deviceIDForIndex(source.index));
        }
    }
    return devices;
}

std::optional<AudioDeviceID> PulseAudioHardware::defaultInputDevice()
{
    MainLoopLock lock(mainLoop_);
    if (!ensureConnected()) {
        return std::nullopt;
    }
    const auto name = defaultSourceName();
    const auto sources = listSources();
    if (!name || !sources) {
        return std::nullopt;
    }
    for (const SourceRecord& source : *sources) {
        // A sink's monitor as default is "system audio", not a microphone.
        if (source.name == *name && !source.isMonitor) {
            return deviceIDForIndex(source.index);
        }
    }
    return unknownAudioDevice;
}

std::optional<QString> PulseAudioHardware::deviceUID(AudioDeviceID device)
{
    MainLoopLock lock(mainLoop_);
    const auto source = sourceForDevice(device);
    return source ? std::optional(source->name) : std::nullopt;
}

std::optional<QString> PulseAudioHardware::deviceName(AudioDeviceID device)
{
    MainLoopLock lock(mainLoop_);
    const auto source = sourceForDevice(device);
    if (!source) {
        return std::nullopt;
    }
    return source->description.isEmpty() ? source->name : source->description;
}

std::optional<std::vector<std::uint32_t>> PulseAudioHardware::inputStreamChannelCounts(AudioDeviceID device)
{
    MainLoopLock lock(mainLoop_);
    const auto source = sourceForDevice(device);
    if (!source) {
        return std::nullopt;
    }
    return std::vector<std::uint32_t>{source->channels};
}

std::optional<double> PulseAudioHardware::nominalSampleRate(AudioDeviceID device)
{
    MainLoopLock lock(mainLoop_);
    const auto source = sourceForDevice(device);
    return source ? std::optional(static_cast<double>(source->rate)) : std::nullopt;
}

std::optional<std::uint32_t> PulseAudioHardware::transportTypeFromProperties(const QString& bus,
                                                                             const QString& formFactor)
{
    if (formFactor == QLatin1String("internal")) {
        return AudioTransportType::builtIn;
    }
    if (bus == QLatin1String("usb")) {
        return AudioTransportType::usb;
    }
    if (bus == QLatin1String("bluetooth")) {
        return AudioTransportType::bluetooth;
    }
    if (bus == QLatin1String("pci") || bus == QLatin1String("isa")) {
        return AudioTransportType::pci;
    }
    if (bus == QLatin1String("firewire")) {
        return AudioTransportType::fireWire;
    }
    if (bus == QLatin1String("thunderbolt")) {
        return AudioTransportType::thunderbolt;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> PulseAudioHardware::transportType(AudioDeviceID device)
{
    MainLoopLock lock(mainLoop_);
    const auto source = sourceForDevice(device);
    if (!source) {
        return std::nullopt;
    }
    return transportTypeFromProperties(source->bus, source->formFactor);
}

std::optional<QString> PulseAudioHardware::aggregateMainSubDeviceUID(AudioDeviceID)
{
    // Pulse has no aggregate devices.
    return std::nullopt;
}

AudioCaptureAvailability PulseAudioHardware::captureAvailability()
{
    MainLoopLock lock(mainLoop_);
    if (!ensureConnected()) {
        return lastError_ == PA_ERR_ACCESS || lastError_ == PA_ERR_AUTHKEY ? AudioCaptureAvailability::accessDenied
                                                                           : AudioCaptureAvailability::unavailable;
    }
    // A reachable server lets this session record. Whether it has an input at all is a
    // question of devices, which the routing answers with its own message; reporting it
    // here would tell a user without a microphone that access is blocked.
    return AudioCaptureAvailability::available;
}

AudioHardware::ListenerToken PulseAudioHardware::addHardwareListener(std::function<void()> onChange)
{
    MainLoopLock lock(mainLoop_);
    // Notifications need a subscribed connection.
    ensureConnected();
    const ListenerToken token = nextListener_++;
    listeners_.emplace(token, std::move(onChange));
    return token;
}

void PulseAudioHardware::removeHardwareListener(ListenerToken token)
{
    // Listeners run on the main loop thread with the loop locked, so taking the lock
    // waits for a running one.
    MainLoopLock lock(mainLoop_);
    listeners_.erase(token);
}

std::unique_ptr<AudioInputStream> PulseAudioHardware::makeInputStream(AudioDeviceID device, const AudioFormat& format,
                                                                      AudioInputProc proc)
{
    if (mainLoop_ == nullptr || format.commonFormat() != AudioCommonFormat::pcmFloat32 || format.channelCount() == 0 ||
        format.channelCount() > PA_CHANNELS_MAX) {
        return nullptr;
    }
    std::optional<QString> name;
    {
        MainLoopLock lock(mainLoop_);
        const auto source = sourceForDevice(device);
        if (source) {
            name = source->name;
        }
    }
    if (!name) {
        return nullptr;
    }
    return std::make_unique<InputStream>(*this, *name, format, std::move(proc));
}

} // namespace rezuror::platform
