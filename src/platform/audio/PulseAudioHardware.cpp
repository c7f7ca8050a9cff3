/*
 * Implements audio hardware on a PulseAudio server: it lists sources, reports changes, records
 * from a source and captures what applications play. One threaded main loop serves everything; its
 * lock guards the shared state and its thread runs the callbacks. A query takes the lock, makes
 * sure of a connection, sends an asynchronous request and sleeps in waitUntil until a callback has
 * filled a query object on the stack. Microphone streams share the hardware's context, while each
 * system-audio stream opens its own on the same loop. Both kinds refer to the hardware, so they
 * must be destroyed before it.
 */
#include "platform/audio/PulseAudioHardware.h"

#include "platform/audio/SystemAudioStream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <map>

namespace rezuror::platform {

// A copy of what the server reports about one source. The pa_source_info and its strings last only
// for the callback, so whatever is needed later has to be taken over here.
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

// Shared between a waiting caller and collectEntry on the loop thread. It lives on the caller's
// stack, so its request must be finished or cancelled before the caller returns; finishListQuery
// sees to that.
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
    // Index 0 becomes device 1. PA_INVALID_INDEX, the largest 32-bit value, wraps round to 0.
    return index + 1;
}

QString propertyOf(const pa_proplist* properties, const char* key)
{
    // A missing property list and a missing key both end as a null QString, which isEmpty() treats
    // like empty text.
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
    // A monitor source carries the index of the sink it listens to, a real input PA_INVALID_INDEX.
    // The device queries leave monitors out by this flag.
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
    // eol is 0 for an entry, positive after the last one and negative on an error. An error ends
    // the list too, so finished is set in both cases and failed makes finishListQuery drop the
    // records.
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
    // Collected in this order, without blanks or repeats: a binary "player" and a name "player"
    // give one entry between them.
    for (const char* key : {PA_PROP_APPLICATION_ID, PA_PROP_APPLICATION_PROCESS_BINARY, PA_PROP_APPLICATION_NAME}) {
        const QString value = propertyOf(info.proplist, key);
        if (!value.isEmpty() && !process.applicationIdentifiers.contains(value)) {
            process.applicationIdentifiers.append(value);
        }
    }
    // Properties are text. If the process id is missing or not a number, pid keeps its default.
    bool numeric = false;
    const int pid = propertyOf(info.proplist, PA_PROP_APPLICATION_PROCESS_ID).toInt(&numeric);
    if (numeric) {
        process.pid = pid;
    }
    // A corked stream is a paused one: it exists on the server but plays nothing.
    process.isRunningOutput = info.corked == 0;
    return process;
}

// Collects both default names from one server answer. If finished is set while the names are still
// empty, the request was answered with an error.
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
    // Set for a failed answer as well, so that the waiting caller wakes at once and not at its
    // timeout.
    query->finished = true;
    pa_threaded_mainloop_signal(query->mainLoop, 0);
}

void signalMainLoop(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    // Only wakes the sleeper; waitUntil compares the clock with its deadline itself.
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

} // namespace

// Locks the main loop unless the caller already runs on its thread (where callbacks hold
// the lock already).
class PulseAudioHardware::MainLoopLock {
public:
    // A null mainLoop_ records that no lock was taken, so the destructor leaves alone the lock
    // that the running callback holds.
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
    // A copy would unlock the loop a second time.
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
        // This may replace a dead context, so context_ is read only after it.
        if (!hardware_.ensureConnected()) {
            return false;
        }
        pa_sample_spec sampleFormat{};
        sampleFormat.format = PA_SAMPLE_FLOAT32LE;
        // The fraction of a rate is cut off, as Pulse takes whole hertz.
        sampleFormat.rate = static_cast<std::uint32_t>(format_.sampleRate());
        sampleFormat.channels = static_cast<std::uint8_t>(format_.channelCount());
        pa_channel_map map;
        // The specification is checked before pa_frame_size and pa_stream_new use it. The
        // extending form of the map adds auxiliary positions where the channel count has no
        // standard layout.
        if (!pa_sample_spec_valid(&sampleFormat) ||
            pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT) == nullptr) {
            return false;
        }
        frameBytes_ = pa_frame_size(&sampleFormat);
        stream_ = pa_stream_new(hardware_.context_, "Microphone", &sampleFormat, &map);
        if (stream_ == nullptr) {
            return false;
        }
        // Both callbacks are in place before the stream connects, so no state change or first
        // block goes unnoticed.
        pa_stream_set_state_callback(stream_, &InputStream::stateChanged, this);
        pa_stream_set_read_callback(stream_, &InputStream::dataAvailable, this);
        pa_buffer_attr attributes;
        // All bits set is the value by which Pulse picks a field itself. Only fragsize is then
        // given: 10 ms of mono float samples at 48000 Hz are 480 frames, or 1920 bytes.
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
        // Waits for ready or for an end that cannot become ready any more. The wait gives up the
        // loop lock, which is what lets stateChanged run and signal.
        const bool ready = hardware_.waitUntil([this] {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!ready || pa_stream_get_state(stream_) != PA_STREAM_READY) {
            release();
            return false;
        }
        // Set last, so a stream that fails while connecting is reported by the return value alone
        // and not by the device-lost handler too.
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
        // Taken under the lock because stateChanged reads it on the loop thread. Setting it again
        // replaces the earlier handler.
        deviceLost_ = std::move(onLost);
    }

private:
    // Needs the loop lock. It can be called repeatedly, and start() may open a fresh stream
    // afterwards.
    void release()
    {
        if (stream_ == nullptr) {
            return;
        }
        isRecording_ = false;
        // The callbacks go before the disconnect, so a deliberate stop is not taken for a lost
        // device.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        // Only a stream that is being created or is ready can be disconnected. A failed one just
        // has its reference given up.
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
            // Cleared before the call, so the handler runs at most once per successful start.
            self->isRecording_ = false;
            if (self->deviceLost_) {
                self->deviceLost_();
            }
        }
        // Wakes start(), which may be waiting for this very change.
        pa_threaded_mainloop_signal(self->hardware_.mainLoop_, 0);
    }

    static void dataAvailable(pa_stream* stream, size_t, void* userdata)
    {
        auto* self = static_cast<InputStream*>(userdata);
        const void* data = nullptr;
        size_t bytes = 0;
        // Every peek that yields bytes needs its drop, for a hole as well. Zero bytes mean an
        // empty stream, for which no drop is due, so the loop ends there.
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            // A hole in the record stream carries no samples; it is skipped.
            if (data != nullptr) {
                self->peeked_ = static_cast<const float*>(data);
                self->peekedFrames_ = static_cast<std::uint32_t>(bytes / self->frameBytes_);
                if (self->peekedFrames_ > 0) {
                    // The proc has to call render() before it returns: peeked_ points into Pulse's
                    // own memory, which pa_stream_drop below gives back. This object itself is the
                    // renderer.
                    self->proc_(self->peekedFrames_, *self);
                }
                // A render() call outside the proc then fails with -1 instead of reading returned
                // memory.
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
        // A buffer shorter than the block takes its first frames; the remainder is lost with the
        // drop.
        const std::uint32_t frames = std::min(peekedFrames_, buffer.frameLength());
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            float* plane = buffer.floatChannelData(channel);
            if (plane == nullptr) {
                return -1;
            }
            const std::uint32_t stride = buffer.stride();
            for (std::uint32_t frame = 0; frame < frames; ++frame) {
                // In stereo, frame 10 of channel 1 is peeked_[21].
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
    // Replaced in start() by the real frame size before the read callback is set, since
    // dataAvailable divides by it.
    size_t frameBytes_ = 1;
    // Non-null only while proc_ runs inside dataAvailable; peekedFrames_ belongs to the same
    // block.
    const float* peeked_ = nullptr;
    std::uint32_t peekedFrames_ = 0;
};

PulseAudioHardware::PulseAudioHardware(QString applicationName, std::chrono::milliseconds timeout)
    : applicationName_(std::move(applicationName)), timeout_(timeout)
{
    mainLoop_ = pa_threaded_mainloop_new();
    if (mainLoop_ != nullptr) {
        pa_threaded_mainloop_set_name(mainLoop_, "rezuror-audio");
        // If the loop cannot be made or started, mainLoop_ is null. ensureConnected and both
        // stream factories test for that and report failure.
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
        // With the callbacks gone, disconnecting cannot call back into an object that is being
        // destroyed.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    // The lock must be released before the stop, which waits for the loop thread to end; that
    // thread may need the lock to finish.
    pa_threaded_mainloop_unlock(mainLoop_);
    pa_threaded_mainloop_stop(mainLoop_);
    pa_threaded_mainloop_free(mainLoop_);
}

void PulseAudioHardware::contextStateChanged(pa_context*, void* userdata)
{
    // Wakes whoever waits in waitUntil for the connection to settle.
    pa_threaded_mainloop_signal(static_cast<PulseAudioHardware*>(userdata)->mainLoop_, 0);
}

// Runs on the main loop thread with the lock held, so it may touch the shared state but must not
// wait for an answer.
void PulseAudioHardware::subscriptionEvent(pa_context* context, int eventType, void* userdata)
{
    auto* self = static_cast<PulseAudioHardware*>(userdata);
    // The event value packs the kind of object and the kind of change; each mask picks out one.
    const int facility = eventType & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int kind = eventType & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A batch's readings are as old as the last change the server reported.
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
        self->batchSources_.reset();
        // Lets a list request that is under way see that its answer may be older than this event.
        ++self->sourceChanges_;
    }
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        self->batchDefaults_.reset();
        ++self->serverChanges_;
    }
    // New and removed sinks count as well as sources. Mere changes of one, such as its volume, do
    // not reach listeners here.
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
                // The first known name is read in ensureConnected. Storing the new one before
                // notifying means that a further server change with the same default stays quiet.
                if (current != hardware->knownDefaultSource_) {
                    hardware->knownDefaultSource_ = current;
                    hardware->notifyListeners();
                }
            },
            self);
        if (operation != nullptr) {
            // Giving up the reference does not cancel the request; the callback still comes.
            // Waiting for it here would block the thread that has to deliver it.
            pa_operation_unref(operation);
        }
    }
}

void PulseAudioHardware::notifyListeners()
{
    // A copy, so that a listener may add or remove listeners.
    const auto listeners = listeners_;
    // Tokens rise, so listeners run in the order they were added. One removed during the round is
    // still called, because the copy holds it.
    for (const auto& [token, listener] : listeners) {
        listener();
    }
}

// The caller must hold the loop lock and must not be on the loop's own thread:
// pa_threaded_mainloop_wait releases the lock while asleep and takes it again before returning.
// Other threads can therefore change shared state during any call that ends up here.
bool PulseAudioHardware::waitUntil(const std::function<bool()>& done)
{
    if (done()) {
        return true;
    }
    // A time event wakes the wait at the deadline even when the server never answers.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainLoop_);
    struct timeval deadline;
    pa_gettimeofday(&deadline);
    // The deadline is a fixed time, so wake-ups meant for others do not extend the wait.
    pa_timeval_add(&deadline, static_cast<pa_usec_t>(timeout_.count()) * PA_USEC_PER_MSEC);
    pa_time_event* alarm = api->time_new(api, &deadline, &signalMainLoop, mainLoop_);
    bool finished = false;
    for (;;) {
        // A signal wakes every waiter on this loop, so it proves nothing about this request and
        // the condition is tested again. It is tested before the clock, so an answer that arrives
        // right at the deadline still counts.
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
        // Freed before returning, so no alarm outlives its wait and the lock is still held for it.
        api->time_free(alarm);
    }
    return finished;
}

// Between begin and end, the calling thread's source list and default names are read once and
// reused. Each begin needs its end on the same thread.
void PulseAudioHardware::beginDeviceQueryBatch()
{
    if (mainLoop_ == nullptr) {
        return;
    }
    MainLoopLock lock(mainLoop_);
    // Another thread has the batch. This one goes without, reads afresh each time, and has its own
    // end call ignored by the same test.
    if (batchDepth_ > 0 && batchThread_ != std::this_thread::get_id()) {
        return;
    }
    // Batches nest. With two begins the depth goes 1, 2, and only the end that brings it back to 0
    // drops the stored answers.
    if (batchDepth_++ == 0) {
        batchThread_ = std::this_thread::get_id();
    }
}

void PulseAudioHardware::endDeviceQueryBatch()
{
    if (mainLoop_ == nullptr) {
        return;
    }
    MainLoopLock lock(mainLoop_);
    if (batchDepth_ == 0 || batchThread_ != std::this_thread::get_id()) {
        return;
    }
    if (--batchDepth_ == 0) {
        batchThread_ = {};
        batchSources_.reset();
        batchDefaults_.reset();
    }
}

bool PulseAudioHardware::inBatchOfThisThread() const
{
    // The thread matters because a waiting query gives up the lock: another thread can come in
    // while the batch is open and must not use its readings.
    return batchDepth_ > 0 && batchThread_ == std::this_thread::get_id();
}

// Needs the loop lock. It returns quickly on a live connection and otherwise blocks for up to
// timeout_ while it builds a new one.
bool PulseAudioHardware::ensureConnected()
{
    if (mainLoop_ == nullptr) {
        return false;
    }
    // Anything short of ready, including a context that failed or timed out earlier, is torn down
    // and replaced below.
    if (context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        return true;
    }
    // A new connection has missed the changes of the old one.
    batchSources_.reset();
    batchDefaults_.reset();
    if (context_ != nullptr) {
        // Without this, disconnecting the old context would still call into this object.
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
    // With autospawn off, an absent server is a failure here and is not launched by the attempt.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        // The failed context stays in context_ until the next call, so failureStatus() can still
        // read its error. lastError_ is what captureAvailability() goes by.
        lastError_ = pa_context_errno(context_);
        return false;
    }
    const bool settled = waitUntil([this] {
        const pa_context_state_t state = pa_context_get_state(context_);
        // A connection that failed or was ended also settles the wait, so a refusal does not cost
        // the whole timeout.
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        // A wait that ran out leaves no error in the context, so the timeout is recorded by hand.
        lastError_ = settled ? pa_context_errno(context_) : PA_ERR_TIMEOUT;
        return false;
    }
    lastError_ = 0;
    // The handler is set before the subscription is requested, so the first event already finds
    // it.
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
    // The starting point for subscriptionEvent's comparison. defaultSourceName goes straight to
    // the context, which is ready by now, so this does not lead back into ensureConnected. A
    // failed read leaves an empty name.
    knownDefaultSource_ = defaultSourceName().value_or(QString());
    return true;
}

std::optional<std::vector<PulseAudioHardware::SourceRecord>> PulseAudioHardware::listSources()
{
    if (!ensureConnected()) {
        return std::nullopt;
    }
    const bool batched = inBatchOfThisThread();
    // Reuses the list only inside this thread's own batch; everyone else asks the server.
    if (batched && batchSources_) {
        return batchSources_;
    }
    // The wait for the list gives up the lock, so a source event can arrive meanwhile. If the
    // count goes from 5 to 6, the list is returned but not stored, and the batch's next query asks
    // again.
    const std::uint64_t changesBefore = sourceChanges_;
    ListQuery<SourceRecord> query;
    query.mainLoop = mainLoop_;
    auto sources = finishListQuery(
        pa_context_get_source_info_list(context_, &collectEntry<pa_source_info, SourceRecord, &recordOf>, &query),
        query);
    if (batched && sourceChanges_ == changesBefore) {
        // A failed list is empty here, so failure is not remembered and the next query tries
        // again.
        batchSources_ = sources;
    }
    return sources;
}

std::optional<PulseAudioHardware::SourceRecord> PulseAudioHardware::sourceForDevice(AudioDeviceID device)
{
    // Searches the whole source list, so several properties of one device cost several requests
    // unless they are read inside a batch.
    const auto sources = listSources();
    if (!sources || device == unknownAudioDevice) {
        return std::nullopt;
    }
    for (const SourceRecord& source : *sources) {
        // Monitors are skipped as in deviceIDs(), so the id of a monitor is treated as unknown.
        if (!source.isMonitor && deviceIDForIndex(source.index) == device) {
            return source;
        }
    }
    return std::nullopt;
}

bool PulseAudioHardware::awaitOperation(pa_operation* operation, const bool& finished)
{
    return awaitOperationOn(context_, operation, finished);
}

// Consumes the operation's reference. finished must be the very flag that the callback sets, since
// it is read again after each wake-up. The context is a parameter because system-audio streams
// wait on their own.
bool PulseAudioHardware::awaitOperationOn(pa_context* context, pa_operation* operation, const bool& finished)
{
    // Pulse returns no operation when it cannot even send the request, so no callback would ever
    // come.
    if (operation == nullptr) {
        return false;
    }
    // A dying connection ends the wait too, as its answer will not arrive.
    waitUntil([&] { return finished || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); });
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
    // Moved out, as the query object ends with its caller.
    return std::move(query.records);
}

// Gives the names of the default source and the default sink, in that order. The context must be
// ready: unlike listSources, this does not connect by itself.
std::optional<std::pair<QString, QString>> PulseAudioHardware::defaultDeviceNames()
{
    const bool batched = inBatchOfThisThread();
    if (batched && batchDefaults_) {
        return batchDefaults_;
    }
    const std::uint64_t changesBefore = serverChanges_;
    ServerQuery query;
    query.mainLoop = mainLoop_;
    if (!awaitOperation(pa_context_get_server_info(context_, &collectServer, &query), query.finished) ||
        !query.defaultSource || !query.defaultSink) {
        return std::nullopt;
    }
    std::pair names(*query.defaultSource, *query.defaultSink);
    // The same rule as in listSources: an answer overtaken by a server event is returned but not
    // kept for the batch.
    if (batched && serverChanges_ == changesBefore) {
        batchDefaults_ = names;
    }
    return names;
}

std::optional<QString> PulseAudioHardware::defaultSourceName()
{
    const auto names = defaultDeviceNames();
    return names ? std::optional(names->first) : std::nullopt;
}

AudioStatus PulseAudioHardware::failureStatus() const
{
    const int error = context_ != nullptr ? pa_context_errno(context_) : lastError_;
    // The context's own error comes first, then the last connection error. The last fallback keeps
    // a failure from being reported with status 0.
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
    // The server gives its default by name only, so the index comes from the matching entry of the
    // sink list.
    for (const SinkRecord& sink : *sinks) {
        if (sink.name == names->second) {
            return deviceIDForIndex(sink.index);
        }
    }
    // Both answers came, but no listed sink has the default's name, for instance because it went
    // away between the two requests.
    return std::unexpected(AudioStatus{PA_ERR_NOENTITY});
}

std::expected<std::vector<AudioProcessObject>, AudioStatus> PulseAudioHardware::processObjects()
{
    // Each entry is one sink input, so an application that plays two streams appears twice, under
    // different ids.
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
    // There are no tap objects on this side; capture of applications goes through
    // makeSystemAudioStream.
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
    // Checked here because defaultSourceName expects a ready context.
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
    // The server was read, and the default is no microphone. That is a valid answer, unlike
    // nullopt above, which means the read failed.
    return unknownAudioDevice;
}

std::optional<QString> PulseAudioHardware::deviceUID(AudioDeviceID device)
{
    MainLoopLock lock(mainLoop_);
    const auto source = sourceForDevice(device);
    // The source's name serves as its lasting identity. The index behind a device id is handed out
    // anew when a source goes away and comes back.
    return source ? std::optional(source->name) : std::nullopt;
}

std::optional<QString> PulseAudioHardware::deviceName(AudioDeviceID device)
{
    MainLoopLock lock(mainLoop_);
    const auto source = sourceForDevice(device);
    if (!source) {
        return std::nullopt;
    }
    // A source without a description shows its name, so the text is not blank just because that
    // property is missing.
    return source->description.isEmpty() ? source->name : source->description;
}

std::optional<std::vector<std::uint32_t>> PulseAudioHardware::inputStreamChannelCounts(AudioDeviceID device)
{
    MainLoopLock lock(mainLoop_);
    const auto source = sourceForDevice(device);
    if (!source) {
        return std::nullopt;
    }
    // One Pulse source counts as one stream with all its channels: a stereo microphone gives {2},
    // not {1, 1}.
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
    // Form factor goes before bus: an internal microphone on the "pci" bus is built in, not a PCI
    // device.
    if (formFactor == QLatin1String("internal")) {
        return AudioTransportType::builtIn;
    }
    if (bus == QLatin1String("usb")) {
        return AudioTransportType::usb;
    }
    if (bus == QLatin1String("bluetooth")) {
        return AudioTransportType::bluetooth;
    }
    // ISA has no type of its own here and is counted as PCI.
    if (bus == QLatin1String("pci") || bus == QLatin1String("isa")) {
        return AudioTransportType::pci;
    }
    if (bus == QLatin1String("firewire")) {
        return AudioTransportType::fireWire;
    }
    if (bus == QLatin1String("thunderbolt")) {
        return AudioTransportType::thunderbolt;
    }
    // An unlisted bus and a missing one both leave the type open.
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
        // Only the two errors by which the server turns a client away count as denied access. Any
        // other, such as a timeout or an absent server, counts as unavailable.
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
    // Registered even if the connection failed. A later query that connects also subscribes, and
    // the listener gets changes from then on.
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
    // Refused before the server is asked. The streams record floats only, and start() narrows the
    // channel count to 8 bits, which this upper limit keeps lossless.
    if (mainLoop_ == nullptr || format.commonFormat() != AudioCommonFormat::pcmFloat32 || format.channelCount() == 0 ||
        format.channelCount() > PA_CHANNELS_MAX) {
        return nullptr;
    }
    std::optional<QString> name;
    {
        MainLoopLock lock(mainLoop_);
        const auto source = sourceForDevice(device);
        if (source) {
            // The stream connects by name, not by index. If the source goes away before start(),
            // connecting fails there and start() returns false.
            name = source->name;
        }
    }
    if (!name) {
        return nullptr;
    }
    return std::make_unique<InputStream>(*this, *name, format, std::move(proc));
}

// What applications play, through the server's monitor sources. For all applications one
// record stream reads the default sink's monitor. For chosen applications every matching
// sink input gets a record stream of its own on its sink's monitor, restricted to that
// input (pa_stream_set_monitor_stream); inputs that appear later are added, ended ones let
// go, moved ones followed to their new sink, and the streams are mixed into one. A capture
// that keeps time also reads the default sink's monitor, as silence: it sets the pace while
// nothing picked plays, and it keeps that sink rendering in small blocks, so that an input
// that starts is heard from its first block (a sink nobody asks for low latency renders up to
// two seconds of a new input at once, before its own stream can be attached). It has its own
// connection, subscribed to sink inputs, on the hardware's main loop thread, where all of its
// callbacks run with the loop locked.
class PulseAudioHardware::SystemAudioCaptureStream final : public SystemAudioStream {
public:
    SystemAudioCaptureStream(PulseAudioHardware& hardware, SystemAudioTapDescription description,
                             SystemAudioProc proc)
        : hardware_(hardware), description_(std::move(description)), proc_(std::move(proc))
    {
    }
    ~SystemAudioCaptureStream() override { stop(); }

    std::expected<AudioFormat, AudioStatus> start() override
    {
        MainLoopLock lock(hardware_.mainLoop_);
        // Already running: the caller gets the format in use. Both members are emptied together in
        // release(), so after a stop this builds a new capture.
        if (context_ != nullptr && format_) {
            return *format_;
        }
        if (hardware_.mainLoop_ == nullptr) {
            return std::unexpected(AudioStatus{PA_ERR_INTERNAL});
        }
        if (const AudioStatus status = connect(); status != 0) {
            release();
            return std::unexpected(status);
        }
        const auto sink = defaultSink();
        if (!sink) {
            // The error is read before release(), which drops the context that holds it.
            const AudioStatus status = failure(PA_ERR_NOENTITY);
            release();
            return std::unexpected(status);
        }
        sampleSpec_.format = PA_SAMPLE_FLOAT32LE;
        // The default sink's rate at this moment holds for the whole capture. Inputs on other
        // sinks are recorded with the same specification, the server converting them, so mix() can
        // add frame to frame.
        sampleSpec_.rate = sink->rate;
        sampleSpec_.channels = channelCount;
        // mix() writes the two channels through floatChannelData(0) and (1), so this format has to
        // be a stereo float one.
        format_ = AudioFormat::standard(sink->rate, channelCount);
        if (!format_ || !pa_sample_spec_valid(&sampleSpec_)) {
            release();
            return std::unexpected(AudioStatus{PA_ERR_NOTSUPPORTED});
        }
        if (description_.isAllApplications() || description_.keepsTime) {
            // The whole output, or its pace alone; either comes before the inputs, so that the
            // output already renders in small blocks when they are attached.
            const bool silent = !description_.isAllApplications();
            if (!openReady(sink->monitorSource, silent)) {
                const AudioStatus status = failure(PA_ERR_CONNECTIONREFUSED);
                release();
                return std::unexpected(status);
            }
            // One stream already carries every application, so there are no single inputs to watch
            // for.
            if (!silent) {
                return *format_;
            }
        }
        // Subscribed before the list is requested, so an input that starts in between is not
        // missed. One that turns up both ways is sorted out by isCaptured.
        pa_context_set_subscribe_callback(context_, &SystemAudioCaptureStream::subscriptionEvent, this);
        if (pa_operation* operation = pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr)) {
            pa_operation_unref(operation);
        }
        // The inputs playing now; each that matches is attached as its answer comes.
        bool listed = false;
        // The list callback sets this local through listing_. The pointer is cleared right after
        // the wait, so a late callback cannot write to a flag that is gone.
        listing_ = &listed;
        pa_operation* operation = pa_context_get_sink_input_info_list(context_, &SystemAudioCaptureStream::sinkInputFound, this);
        // Waits only for the end of the list. The streams of matching inputs connect afterwards,
        // so start() can succeed before, or without, any of them recording.
        const bool answered = hardware_.awaitOperationOn(context_, operation, listed);
        listing_ = nullptr;
        if (!answered) {
            const AudioStatus status = failure(PA_ERR_TIMEOUT);
            release();
            return std::unexpected(status);
        }
        return *format_;
    }

    void stop() override
    {
        MainLoopLock lock(hardware_.mainLoop_);
        release();
    }

private:
    static constexpr std::uint8_t channelCount = 2; // a stereo mixdown, whatever the output has
    // A stream that runs ahead of a silent one by more than this is not held back.
    static constexpr std::size_t maximumLagFrames = 4800;
    // How often one input is attached in one capture (a capture lasts one chunk): enough for
    // the user moving it between outputs, not a loop against a server that refuses it.
    static constexpr int maximumAttachments = 8;

    struct SinkRecord {
        std::uint32_t rate = 0;
        QByteArray monitorSource;
    };
    // One record stream and its backlog. It is held by pointer because its address is the
    // callbacks' user data and must stay the same while captures_ grows. A sinkInput of
    // PA_INVALID_INDEX means the whole sink.
    struct Capture {
        SystemAudioCaptureStream* owner = nullptr;
        std::uint32_t sinkInput = PA_INVALID_INDEX;
        pa_stream* stream = nullptr;
        std::deque<float> queued; // interleaved frames not yet mixed
        // No more samples will come, but what is queued still goes into the mix.
        bool ended = false;
        bool silent = false; // counts its frames, not its sound
    };
    // User data for one pending sink lookup. It is kept in lookups_ until release(), since the
    // answer comes after consider() has returned.
    struct SinkLookup {
        SystemAudioCaptureStream* owner = nullptr;
        std::uint32_t sinkInput = PA_INVALID_INDEX;
    };

    AudioStatus failure(AudioStatus fallback) const
    {
        const int error = context_ != nullptr ? pa_context_errno(context_) : 0;
        // The fallback covers failures that leave no error in the context, such as a request that
        // simply ran out of time.
        return error != 0 ? error : fallback;
    }

    // Returns 0 once the context is ready. On failure the context is left in place for start() to
    // release.
    AudioStatus connect()
    {
        context_ = pa_context_new(pa_threaded_mainloop_get_api(hardware_.mainLoop_),
                                  hardware_.applicationName_.toUtf8().constData());
        if (context_ == nullptr) {
            return PA_ERR_INTERNAL;
        }
        pa_context_set_state_callback(
            context_, [](pa_context*, void* userdata) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
            },
            hardware_.mainLoop_);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return failure(PA_ERR_CONNECTIONREFUSED);
        }
        const bool settled = hardware_.waitUntil([this] {
            const pa_context_state_t state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        // Told apart from a refusal, because a context that is still connecting has no error to
        // report.
        if (!settled) {
            return PA_ERR_TIMEOUT;
        }
        return pa_context_get_state(context_) == PA_CONTEXT_READY ? 0 : failure(PA_ERR_CONNECTIONREFUSED);
    }

    // Takes two round trips: the server names its default sink, then that name is looked up for
    // rate and monitor. Empty if either fails.
    std::optional<SinkRecord> defaultSink()
    {
        ServerQuery server;
        server.mainLoop = hardware_.mainLoop_;
        if (!hardware_.awaitOperationOn(context_, pa_context_get_server_info(context_, &collectServer, &server),
                                        server.finished) ||
            !server.defaultSink) {
            return std::nullopt;
        }
        struct Query {
            pa_threaded_mainloop* mainLoop;
            std::optional<SinkRecord> sink;
            bool finished = false;
        } query{hardware_.mainLoop_, std::nullopt};
        const QByteArray name = server.defaultSink->toUtf8();
        pa_operation* operation = pa_context_get_sink_info_by_name(
            context_, name.constData(),
            [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                auto* query = static_cast<Query*>(userdata);
                // The entry comes first and only fills in the sink; the closing call, or an error,
                // ends the wait. An error therefore finishes with no sink set.
                if (eol == 0 && info != nullptr) {
                    query->sink = SinkRecord{info->sample_spec.rate,
                                             QByteArray(info->monitor_source_name != nullptr ? info->monitor_source_name : "")};
                    return;
                }
                query->finished = true;
                pa_threaded_mainloop_signal(query->mainLoop, 0);
            },
            &query);
        if (!hardware_.awaitOperationOn(context_, operation, query.finished)) {
            return std::nullopt;
        }
        return query.sink;
    }

    // A record stream on the whole sink's monitor, waited for until it records.
    bool openReady(const QByteArray& monitorSource, bool silent)
    {
        Capture* capture = open(monitorSource, PA_INVALID_INDEX);
        if (capture == nullptr) {
            return false;
        }
        // Set after open() in good time: the loop lock is still held, so no data callback can have
        // run yet.
        capture->silent = silent;
        const bool settled = hardware_.waitUntil([capture] {
            const pa_stream_state_t state = pa_stream_get_state(capture->stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        // On failure the capture stays in captures_; start() removes it through release().
        return settled && pa_stream_get_state(capture->stream) == PA_STREAM_READY;
    }

    // A record stream on the monitor source, for one sink input or (PA_INVALID_INDEX) for
    // the whole sink. Connected asynchronously.
    Capture* open(const QByteArray& monitorSource, std::uint32_t sinkInput)
    {
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        pa_stream* stream = pa_stream_new(context_, "System Audio", &sampleSpec_, &map);
        if (stream == nullptr) {
            return nullptr;
        }
        // The restriction to one sink input must be made before the stream connects.
        if (sinkInput != PA_INVALID_INDEX && pa_stream_set_monitor_stream(stream, sinkInput) < 0) {
            pa_stream_unref(stream);
            return nullptr;
        }
        auto capture = std::make_unique<Capture>();
        capture->owner = this;
        capture->sinkInput = sinkInput;
        capture->stream = stream;
        // The raw pointer stays good when the unique_ptr moves into captures_ below, as only
        // ownership moves.
        pa_stream_set_state_callback(stream, &SystemAudioCaptureStream::streamStateChanged, capture.get());
        pa_stream_set_read_callback(stream, &SystemAudioCaptureStream::dataAvailable, capture.get());
        pa_buffer_attr attributes;
        std::memset(&attributes, 0xff, sizeof attributes);
        // 10 ms of stereo floats at 48000 Hz are 480 frames, or 3840 bytes. The other fields are
        // left to the server.
        attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &sampleSpec_));
        if (pa_stream_connect_record(stream, monitorSource.constData(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0) {
            // The capture is freed on return, so the stream must lose its pointer to it first.
            detach(*capture);
            return nullptr;
        }
        captures_.push_back(std::move(capture));
        return captures_.back().get();
    }

    // Cuts the stream off from its Capture for good, after which the Capture may be freed. The
    // cleared stream pointer makes a second call harmless.
    static void detach(Capture& capture)
    {
        if (capture.stream == nullptr) {
            return;
        }
        pa_stream_set_state_callback(capture.stream, nullptr, nullptr);
        pa_stream_set_read_callback(capture.stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(capture.stream))) {
            pa_stream_disconnect(capture.stream);
        }
        pa_stream_unref(capture.stream);
        capture.stream = nullptr;
    }

    void release()
    {
        for (auto& capture : captures_) {
            // Streams go before the context they were made on.
            detach(*capture);
        }
        captures_.clear();
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        // Cleared after the disconnect, because lookups still pending on the context point at
        // these entries.
        lookups_.clear();
        // Each start counts its attachments from zero.
        attachments_.clear();
        format_.reset();
    }

    bool isCaptured(std::uint32_t sinkInput) const
    {
        return std::any_of(captures_.begin(), captures_.end(), [sinkInput](const auto& capture) {
            // An ended capture does not count, so a moved input can be attached again while the
            // rest of its old stream is still queued.
            return capture->sinkInput == sinkInput && !capture->ended;
        });
    }

    void consider(const pa_sink_input_info& info)
    {
        // Called for listed, new and changed inputs alike, so the same one comes by many times. An
        // input without matching properties gets another chance when it changes.
        if (isCaptured(info.index) || !description_.includes(processObjectOf(info))) {
            return;
        }
        // A stream the server keeps refusing is not attached again and again.
        if (++attachments_[info.index] > maximumAttachments) {
            return;
        }
        // The input's sink names the monitor to read it from.
        lookups_.push_back(std::make_unique<SinkLookup>(SinkLookup{this, info.index}));
        pa_operation* operation = pa_context_get_sink_info_by_index(
            context_, info.sink,
            [](pa_context*, const pa_sink_info* sink, int eol, void* userdata) {
                auto* lookup = static_cast<SinkLookup*>(userdata);
                // The closing call of the lookup carries no sink and has nothing to do.
                if (eol != 0 || sink == nullptr || sink->monitor_source_name == nullptr) {
                    return;
                }
                SystemAudioCaptureStream* self = lookup->owner;
                // Tested again because two lookups for one input can be pending at once; the first
                // to be answered attaches it, and the second stops here.
                if (self->context_ != nullptr && !self->isCaptured(lookup->sinkInput)) {
                    self->open(QByteArray(sink->monitor_source_name), lookup->sinkInput);
                }
            },
            lookups_.back().get());
        if (operation != nullptr) {
            pa_operation_unref(operation);
        }
    }

    static void sinkInputFound(pa_context*, const pa_sink_input_info* info, int eol, void* userdata)
    {
        auto* self = static_cast<SystemAudioCaptureStream*>(userdata);
        // An error ends the list in the same way as its regular end. The flag pointer is null when
        // start() is no longer waiting.
        if (eol != 0) {
            if (self->listing_ != nullptr) {
                *self->listing_ = true;
            }
            pa_threaded_mainloop_signal(self->hardware_.mainLoop_, 0);
            return;
        }
        if (info != nullptr) {
            self->consider(*info);
        }
    }

    static void subscriptionEvent(pa_context* context, pa_subscription_event_type_t eventType, std::uint32_t index,
                                  void* userdata)
    {
        auto* self = static_cast<SystemAudioCaptureStream*>(userdata);
        if ((eventType & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
            return;
        }
        const int kind = eventType & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
            for (auto& capture : self->captures_) {
                if (capture->sinkInput == index && !capture->ended) {
                    capture->ended = true;
                    // Mixing now matters because an ended stream stops holding the others back:
                    // what they had queued while waiting for it can go out.
                    self->mix();
                }
            }
            return;
        }
        // A new input, or one that changed (it may have just got its properties).
        self->reconsider(context, index);
    }

    // Asks the server about the input and considers it when the answer comes.
    void reconsider(pa_context* context, std::uint32_t sinkInput)
    {
        // The event carries only an index, while the decision needs the input's properties and its
        // current sink.
        pa_operation* operation = pa_context_get_sink_input_info(
            context, sinkInput,
            [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                // If the input is gone by now, no entry comes and nothing happens.
                if (eol == 0 && info != nullptr) {
                    static_cast<SystemAudioCaptureStream*>(data)->consider(*info);
                }
            },
            this);
        if (operation != nullptr) {
            pa_operation_unref(operation);
        }
    }

    static void streamStateChanged(pa_stream* stream, void* userdata)
    {
        auto* capture = static_cast<Capture*>(userdata);
        SystemAudioCaptureStream* self = capture->owner;
        // A stream of an input that went away is killed by the server, and so is one whose
        // input moved to another output: that one is attached again on the new output's
        // monitor, once the server says where the input plays now.
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) && !capture->ended) {
            // Set before mix(), which then drains this stream and no longer waits for it. It also
            // makes isCaptured() answer false, which the new attachment depends on.
            capture->ended = true;
            self->mix();
            if (capture->sinkInput != PA_INVALID_INDEX && self->context_ != nullptr) {
                self->reconsider(self->context_, capture->sinkInput);
            }
        }
        // Wakes openReady(), which waits for the state of the whole-sink stream.
        pa_threaded_mainloop_signal(self->hardware_.mainLoop_, 0);
    }

    static void dataAvailable(pa_stream* stream, size_t, void* userdata)
    {
        auto* capture = static_cast<Capture*>(userdata);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            const auto* samples = static_cast<const float*>(data);
            // Rounds down to whole stereo frames: 44 bytes are 11 floats, of which 10 are taken.
            // An odd count would swap left and right for everything queued after it.
            const std::size_t count = bytes / sizeof(float) / channelCount * channelCount;
            if (samples != nullptr && !capture->silent) {
                capture->queued.insert(capture->queued.end(), samples, samples + count);
            } else {
                // A hole, or the pace alone: silence of that length keeps the streams in step.
                capture->queued.insert(capture->queued.end(), count, 0.0f);
            }
            // The samples are copied by now, so Pulse may have its memory back.
            pa_stream_drop(stream);
        }
        capture->owner->mix();
    }

    // Hands on what every live stream has, summed; a stream that has fallen far behind (a
    // paused input delivers nothing) counts as silence.
    void mix()
    {
        std::vector<Capture*> live;
        std::size_t most = 0;
        std::size_t least = std::numeric_limits<std::size_t>::max();
        for (auto& capture : captures_) {
            const std::size_t frames = capture->queued.size() / channelCount;
            // Finished and drained. Such captures stay in captures_ until release() and are passed
            // over here.
            if (capture->ended && frames == 0) {
                continue;
            }
            live.push_back(capture.get());
            most = std::max(most, frames);
            if (!capture->ended) {
                // Only streams that can still deliver set the pace, so an ended one does not hold
                // the rest at its last frame.
                least = std::min(least, frames);
            }
        }
        if (live.empty() || most == 0) {
            return;
        }
        if (least == std::numeric_limits<std::size_t>::max()) {
            least = most; // only ended streams are left: drain them
        }
        // Normally takes what every live stream has. If one has 6000 frames and another none, 1200
        // go out and 4800 stay, which is 100 ms at 48000 Hz. With 4000 against none the result is
        // 0, and mixing waits for more.
        const std::size_t frames = std::max(least, most > maximumLagFrames ? most - maximumLagFrames : 0);
        if (frames == 0 || !format_) {
            return;
        }
        auto buffer = AudioPCMBuffer::make(*format_, static_cast<std::uint32_t>(frames));
        if (!buffer) {
            return;
        }
        // The length starts at 0, so without this the receiver would see an empty buffer.
        buffer->setFrameLength(static_cast<std::uint32_t>(frames));
        float* left = buffer->floatChannelData(0);
        float* right = buffer->floatChannelData(1);
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
        for (Capture* capture : live) {
            // A stream with fewer frames adds what it has; for the rest it counts as silence.
            const std::size_t available = std::min(frames, capture->queued.size() / channelCount);
            for (std::size_t frame = 0; frame < available; ++frame) {
                // Plain addition without a limit: two inputs at 0.8 give 1.6. The queue is
                // interleaved, so left is at an even position and right follows it.
                left[frame] += capture->queued[frame * channelCount];
                right[frame] += capture->queued[frame * channelCount + 1];
            }
            // Only the mixed part leaves the queue, and the rest waits for the next round.
            capture->queued.erase(capture->queued.begin(),
                                  capture->queued.begin() + static_cast<std::ptrdiff_t>(available * channelCount));
        }
        if (proc_) {
            // Called on whichever thread ran mix(), with the loop locked. The receiver gets a
            // reference to a buffer that this call owns, so it must copy what it wants to keep.
            proc_(*buffer);
        }
    }

    PulseAudioHardware& hardware_;
    const SystemAudioTapDescription description_;
    const SystemAudioProc proc_;
    pa_context* context_ = nullptr;
    pa_sample_spec sampleSpec_{};
    // Set once start() knows the sink's rate and emptied by release(). mix() produces nothing
    // without it.
    std::optional<AudioFormat> format_;
    std::vector<std::unique_ptr<Capture>> captures_;
    std::vector<std::unique_ptr<SinkLookup>> lookups_;
    std::map<std::uint32_t, int> attachments_; // by sink input
    // Non-null only while start() waits for the first list of inputs.
    bool* listing_ = nullptr;
};

std::unique_ptr<SystemAudioStream> PulseAudioHardware::makeSystemAudioStream(SystemAudioTapDescription description,
                                                                             SystemAudioProc proc)
{
    if (mainLoop_ == nullptr) {
        return nullptr;
    }
    // Creating the stream contacts no server; connection errors come from start().
    return std::make_unique<SystemAudioCaptureStream>(*this, std::move(description), std::move(proc));
}

} // namespace rezuror::platform
