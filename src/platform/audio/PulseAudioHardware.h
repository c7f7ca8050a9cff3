#pragma once

#include "platform/audio/AudioHardware.h"

#include <chrono>
#include <map>
#include <thread>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

namespace rezuror::platform {

template <typename Record>
struct ListQuery;

// The audio hardware of a PulseAudio server (or PipeWire's Pulse server), through the
// client library's threaded main loop. The main loop's thread is the audio thread: stream
// data and hardware notifications arrive there.
//
// Devices are the server's sources that are not monitors of a sink; a device's UID is the
// source name, its name the source description. The connection is made on first use and
// made again after the server went away.
class PulseAudioHardware final : public AudioHardware {
public:
    explicit PulseAudioHardware(QString applicationName = QStringLiteral("rezuror"),
                                std::chrono::milliseconds timeout = std::chrono::seconds(3));
    ~PulseAudioHardware() override;
    PulseAudioHardware(const PulseAudioHardware&) = delete;
    PulseAudioHardware& operator=(const PulseAudioHardware&) = delete;

    std::optional<std::vector<AudioDeviceID>> deviceIDs() override;
    std::optional<AudioDeviceID> defaultInputDevice() override;
    std::optional<QString> deviceUID(AudioDeviceID device) override;
    std::optional<QString> deviceName(AudioDeviceID device) override;
    std::optional<std::vector<std::uint32_t>> inputStreamChannelCounts(AudioDeviceID device) override;
    std::optional<double> nominalSampleRate(AudioDeviceID device) override;
    std::optional<std::uint32_t> transportType(AudioDeviceID device) override;
    std::optional<QString> aggregateMainSubDeviceUID(AudioDeviceID device) override;
    AudioCaptureAvailability captureAvailability() override;
    // Outputs are the server's sinks; the applications playing audio are its sink inputs;
    // Pulse has no taps (system audio is captured from a sink's monitor instead).
    std::expected<std::uint32_t, AudioStatus> defaultSystemOutputDevice() override;
    std::expected<std::vector<AudioProcessObject>, AudioStatus> processObjects() override;
    std::expected<AudioStreamDescription, AudioStatus> tapStreamDescription(std::uint32_t tap) override;
    ListenerToken addHardwareListener(std::function<void()> onChange) override;
    void removeHardwareListener(ListenerToken token) override;
    std::unique_ptr<AudioInputStream> makeInputStream(AudioDeviceID device, const AudioFormat& format,
                                                      AudioInputProc proc) override;
    // All applications: the default sink's monitor. Chosen applications: each of their sink
    // inputs through its sink's monitor, restricted to that input, mixed.
    std::unique_ptr<SystemAudioStream> makeSystemAudioStream(SystemAudioTapDescription description,
                                                             SystemAudioProc proc) override;
    // Each list query is a round trip to the server; a batch makes one for the sources and
    // one for the defaults, until the server reports a change of either.
    void beginDeviceQueryBatch() override;
    void endDeviceQueryBatch() override;

    // Maps the Pulse device properties to a transport type; no value when none says.
    static std::optional<std::uint32_t> transportTypeFromProperties(const QString& bus, const QString& formFactor);

    struct SourceRecord;

private:
    class MainLoopLock;
    class InputStream;
    friend class InputStream;
    class SystemAudioCaptureStream;
    friend class SystemAudioCaptureStream;

    // All of these run with the main loop locked.
    bool inBatchOfThisThread() const;
    bool ensureConnected();
    bool waitUntil(const std::function<bool()>& done);
    std::optional<std::vector<SourceRecord>> listSources();
    std::optional<SourceRecord> sourceForDevice(AudioDeviceID device);
    std::optional<QString> defaultSourceName();
    // The server's default source and sink names.
    std::optional<std::pair<QString, QString>> defaultDeviceNames();
    // Waits for the operation's answer (or the deadline); true when it came.
    bool awaitOperation(pa_operation* operation, const bool& finished);
    bool awaitOperationOn(pa_context* context, pa_operation* operation, const bool& finished);
    template <typename Record>
    std::optional<std::vector<Record>> finishListQuery(pa_operation* operation, ListQuery<Record>& query);
    AudioStatus failureStatus() const;
    void notifyListeners();

    static void contextStateChanged(pa_context* context, void* userdata);
    static void subscriptionEvent(pa_context* context, int eventType, void* userdata);

    const QString applicationName_;
    const std::chrono::milliseconds timeout_;
    pa_threaded_mainloop* mainLoop_ = nullptr;
    pa_context* context_ = nullptr;
    int lastError_ = 0;
    QString knownDefaultSource_;
    // The batch's thread and depth and its readings, under the main loop lock. One thread's
    // batch at a time; another thread's queries meanwhile ask the server as ever.
    std::thread::id batchThread_;
    int batchDepth_ = 0;
    std::optional<std::vector<SourceRecord>> batchSources_;
    std::optional<std::pair<QString, QString>> batchDefaults_;
    // Changes the server reported: a reading is kept only when none came while it was taken
    // (a change reported after the answer, before this thread took it up, makes it old).
    std::uint64_t sourceChanges_ = 0;
    std::uint64_t serverChanges_ = 0;
    std::map<ListenerToken, std::function<void()>> listeners_;
    ListenerToken nextListener_ = 1;
};

} // namespace rezuror::platform
