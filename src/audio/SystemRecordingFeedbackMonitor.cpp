/*
 * Records a dictation and reports on it while it runs. Each captured buffer is measured,
 * conditioned, appended to the recording's sink and passed to the caller's callbacks on the audio
 * thread. Stopping ends the capture, closes the file and either publishes it as the latest
 * recording or deletes it. A separate capture, run from a serial queue, keeps a microphone
 * connected between dictations. The state lock guards the start time, the retention folder and the
 * last write failure, which different threads may touch.
 */
#include "audio/SystemRecordingFeedbackMonitor.h"

#include "audio/DictationDebugAudioRetention.h"
#include "audio/PCMLevelNormalization.h"
#include "platform/foundation/StandardLocations.h"

#include <QFile>

#include <algorithm>
#include <condition_variable>

namespace rezuror {

// The per-buffer handler holds the monitor only weakly: once the monitor is gone, buffers
// still in flight are ignored.
struct SystemRecordingFeedbackMonitor::Liveness {
    // Does not own the monitor; the destructor drops the shared owner to end access through it.
    SystemRecordingFeedbackMonitor* monitor;
};

namespace {

SystemRecordingFeedbackMonitor::Options
withDefaults(SystemRecordingFeedbackMonitor::Options options)
{
    // Only providers left empty are filled in; those the caller supplied stay.
    if (!options.temporaryDirectory) {
        options.temporaryDirectory = [] {
            return platform::StandardLocations::privateTemporaryDirectory();
        };
    }
    if (!options.fallbackDirectory) {
        options.fallbackDirectory = [] {
            return platform::StandardLocations::fallbackRecordingDirectory();
        };
    }
    return options;
}

} // namespace

SystemRecordingFeedbackMonitor::SystemRecordingFeedbackMonitor(
    platform::AudioHardware& hardware, LatestDictationAudioStore& latestStore)
    : SystemRecordingFeedbackMonitor(hardware, latestStore, Options())
{
}

SystemRecordingFeedbackMonitor::SystemRecordingFeedbackMonitor(
    platform::AudioHardware& hardware, LatestDictationAudioStore& latestStore, Options options)
    : latestStore_(latestStore), options_(withDefaults(std::move(options))),
      liveness_(std::make_shared<Liveness>(Liveness{this})),
      audioCapture_(hardware, options_.diagnostics),
      connectionKeeper_(hardware, options_.diagnostics), connectionQueue_(connectionQueueLabel())
{
}

SystemRecordingFeedbackMonitor::~SystemRecordingFeedbackMonitor()
{
    // A recording still running at destruction was never committed: its file goes.
    stop(false);
    // Connection tasks that begin after this find nothing to lock and return without touching the
    // monitor.
    liveness_.reset();
}

std::optional<QString> SystemRecordingFeedbackMonitor::debugAudioRetentionDirectoryURL() const
{
    std::lock_guard guard(stateLock_);
    return debugAudioRetentionDirectoryURL_;
}

void SystemRecordingFeedbackMonitor::setDebugAudioRetentionDirectoryURL(
    const std::optional<QString>& folder)
{
    std::lock_guard guard(stateLock_);
    debugAudioRetentionDirectoryURL_ = folder;
}

bool SystemRecordingFeedbackMonitor::start(const std::optional<QString>& inputDeviceID,
                                           SampleCallback onSample, BufferCallback onBuffer,
                                           CaptureLostCallback onCaptureLost)
{
    // An earlier recording still running is discarded, file included, before its sink and
    // conditioner state are replaced.
    stop(false);
    {
        std::lock_guard guard(stateLock_);
        // Set before the capture starts, so that the first buffer already has a time to measure
        // from.
        startDate_ = Clock::now();
    }
    inputConditioner_.reset();
    // The member and the buffer callback share the sink, so a late buffer still has a valid one to
    // append to after stop() has released the member.
    auto sink = std::make_shared<RecordingCaptureSink>(options_.temporaryDirectory, options_.fallbackDirectory);
    recordingCaptureSink_ = sink;
    const std::weak_ptr<Liveness> weak = liveness_;
    const bool started = audioCapture_.start(
        inputDeviceID,
        [weak, sink, onSample = std::move(onSample),
         onBuffer = std::move(onBuffer)](const platform::AudioPCMBufferPtr& buffer) {
            const auto liveness = weak.lock();
            if (!liveness) {
                return;
            }
            liveness->monitor->handleBuffer(buffer, *sink, onSample, onBuffer);
        },
        std::move(onCaptureLost));
    if (!started) {
        // Clears the start time and finalizes the unused sink, so a failed start leaves no
        // recording behind.
        stop(false);
        return false;
    }
    return true;
}

void SystemRecordingFeedbackMonitor::handleBuffer(const platform::AudioPCMBufferPtr& buffer,
                                                  RecordingCaptureSink& sink,
                                                  const SampleCallback& onSample,
                                                  const BufferCallback& onBuffer)
{
    // Measured on the buffer as captured, so the meter shows the microphone's level before
    // conditioning changes it.
    const double level =
        PCMLevelNormalization::meterLevel(PCMLevelNormalization::rmsDecibelLevel(*buffer));
    platform::AudioPCMBufferPtr conditioned = inputConditioner_.condition(*buffer);
    // When the conditioner returns nothing, the captured buffer is used in its place, so the file
    // and the live callback still receive this audio.
    if (!conditioned) {
        conditioned = buffer;
    }
    sink.append(*conditioned);
    if (onBuffer) {
        onBuffer(conditioned);
    }
    // Copied under the lock and used after it is released, so the callback may call methods that
    // take the same lock. Once stop has cleared the time, no sample is reported.
    std::optional<Clock::time_point> startDate;
    {
        std::lock_guard guard(stateLock_);
        startDate = startDate_;
    }
    if (startDate && onSample) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - *startDate).count();
        onSample(RecordingFeedbackSample{std::max(0.0, elapsed), std::clamp(level, 0.0, 1.0)});
    }
}

void SystemRecordingFeedbackMonitor::stop()
{
    stop(true);
}

void SystemRecordingFeedbackMonitor::cancel()
{
    stop(false);
}

// Shared end of stop, cancel, a restart and destruction; only the public stop() commits. The order
// matters: capture ends first, then the sink is finalized, and only then is the closed file
// published or removed.
void SystemRecordingFeedbackMonitor::stop(bool commitLatestRecording)
{
    std::optional<QString> retentionFolder;
    {
        std::lock_guard guard(stateLock_);
        startDate_.reset();
        // Fixes the folder for this recording; a change made while it is being finalized applies
        // to the next one.
        retentionFolder = debugAudioRetentionDirectoryURL_;
    }
    audioCapture_.stop();
    inputConditioner_.reset();
    // Taking the sink out of the member makes a repeated stop harmless: it finds none and returns,
    // leaving the last write failure as it was.
    const std::shared_ptr<RecordingCaptureSink> sink = std::move(recordingCaptureSink_);
    recordingCaptureSink_.reset();
    if (!sink) {
        return;
    }
    const RecordingCaptureSink::Finalized finalized = sink->finalize();
    {
        std::lock_guard guard(stateLock_);
        // A discarded recording reports no failure, and a committed one without a failure clears
        // the previous report.
        latestRecordingWriteFailure_ = commitLatestRecording ? finalized.writeFailure : std::nullopt;
    }
    // Without a file there is nothing to publish, and the store keeps its earlier recording; the
    // reason recorded above can still be read.
    if (!finalized.url) {
        return;
    }
    if (finalized.hasCapturedFrames && commitLatestRecording) {
        DictationDebugAudioRetention::retainRecordingIfEnabled(
            *finalized.url, retentionFolder, retentionFolder.has_value(), options_.diagnostics);
        // The samples are handed over before the store learns the URL, so whoever picks up the
        // recording there can already find them. They may be null, as for a recording too long to
        // hold in memory.
        if (options_.recordingSamples) {
            options_.recordingSamples->keep(*finalized.url, finalized.whisperSamples);
        }
        latestStore_.storeLatestRecordingURL(*finalized.url);
        return;
    }
    // Reached by a discarded recording and by one that captured no frames.
    QFile::remove(*finalized.url);
}

std::optional<QString> SystemRecordingFeedbackMonitor::latestRecordingWriteFailure() const
{
    std::lock_guard guard(stateLock_);
    return latestRecordingWriteFailure_;
}

void SystemRecordingFeedbackMonitor::keepConnected(const std::optional<QString>& inputDeviceID)
{
    const std::weak_ptr<Liveness> weak = liveness_;
    // Starting and stopping the keeper go through the same queue, so they take effect in the order
    // they were requested and the caller does not wait for the device.
    connectionQueue_.async([weak, inputDeviceID] {
        const auto liveness = weak.lock();
        if (!liveness) {
            return;
        }
        // The audio is thrown away; only the open capture matters.
        liveness->monitor->connectionKeeper_.start(inputDeviceID,
                                                   [](const platform::AudioPCMBufferPtr&) {});
    });
}

void SystemRecordingFeedbackMonitor::disconnect()
{
    const std::weak_ptr<Liveness> weak = liveness_;
    connectionQueue_.async([weak] {
        const auto liveness = weak.lock();
        if (!liveness) {
            return;
        }
        liveness->monitor->connectionKeeper_.stop();
    });
}

bool SystemRecordingFeedbackMonitor::isKeepingConnection() const
{
    return connectionKeeper_.isRunning();
}

// Posts a marker behind the tasks already queued and blocks until it has run. It must not be
// called from the queue's own thread, where the marker could never get its turn.
void SystemRecordingFeedbackMonitor::waitForConnectionQueue()
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    connectionQueue_.async([&] {
        std::lock_guard guard(mutex);
        finished = true;
        // Notified with the lock held, so the waiter cannot return and destroy these locals while
        // the call is still using them.
        done.notify_all();
    });
    std::unique_lock guard(mutex);
    done.wait(guard, [&] { return finished; });
}

} // namespace rezuror
