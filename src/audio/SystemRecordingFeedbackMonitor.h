#pragma once

#include "audio/AudioDiagnostics.h"
#include "audio/DictationRecordingSamples.h"
#include "audio/PulseAudioMicrophoneCapture.h"
#include "audio/LatestDictationAudioStore.h"
#include "audio/MicrophoneInputConditioner.h"
#include "audio/RecordingCaptureSink.h"
#include "audio/RecordingFeedbackMonitoring.h"
#include "audio/SerialQueue.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace rezuror {

// The dictation recorder: captures the chosen microphone, conditions every buffer to mono,
// writes it to a temporary recording file, reports level and elapsed time, and hands each
// conditioned buffer to the live consumers, all on the audio thread. A stopped recording
// with audio becomes the latest dictation recording (and its samples, converted while it
// was recorded, are kept for the engine); any other stop deletes its file.
class SystemRecordingFeedbackMonitor final : public RecordingFeedbackMonitoring {
public:
    struct Options {
        // Where recording files are created: a private folder of the user.
        RecordingCaptureSink::DirectoryProvider temporaryDirectory;
        // Where a recording goes when that folder's disk is full.
        RecordingCaptureSink::DirectoryProvider fallbackDirectory;
        AudioDiagnostics diagnostics = AudioDiagnostics::processDefault();
        // Where a committed recording's samples for the engine are kept, when anywhere.
        DictationRecordingSamples* recordingSamples = nullptr;
    };

    SystemRecordingFeedbackMonitor(platform::AudioHardware& hardware, LatestDictationAudioStore& latestStore);
    SystemRecordingFeedbackMonitor(platform::AudioHardware& hardware, LatestDictationAudioStore& latestStore,
                                   Options options);
    ~SystemRecordingFeedbackMonitor() override;

    std::optional<QString> debugAudioRetentionDirectoryURL() const override;
    void setDebugAudioRetentionDirectoryURL(const std::optional<QString>& folder) override;
    bool start(const std::optional<QString>& inputDeviceID, SampleCallback onSample,
               BufferCallback onBuffer = {}, CaptureLostCallback onCaptureLost = {}) override;
    void stop() override;
    void cancel() override;
    std::optional<QString> latestRecordingWriteFailure() const override;
    void keepConnected(const std::optional<QString>& inputDeviceID) override;
    void disconnect() override;

    // For routing and diagnostics: whether the keeper's capture runs, and on which device.
    bool isKeepingConnection() const;
    // Waits until keepConnected/disconnect calls made so far have run.
    void waitForConnectionQueue();

    static QString connectionQueueLabel() { return QStringLiteral("com.rezuror.microphone-connection-keeper"); }

private:
    using Clock = std::chrono::steady_clock;
    struct Liveness;

    void stop(bool commitLatestRecording);
    void handleBuffer(const platform::AudioPCMBufferPtr& buffer, RecordingCaptureSink& sink,
                      const SampleCallback& onSample, const BufferCallback& onBuffer);

    LatestDictationAudioStore& latestStore_;
    const Options options_;
    MicrophoneInputConditioner inputConditioner_;
    mutable std::mutex stateLock_; // guards startDate_ and the retention folder
    std::optional<Clock::time_point> startDate_;
    std::optional<QString> debugAudioRetentionDirectoryURL_;
    std::optional<QString> latestRecordingWriteFailure_; // under stateLock_
    std::shared_ptr<RecordingCaptureSink> recordingCaptureSink_;
    std::shared_ptr<Liveness> liveness_;
    PulseAudioMicrophoneCapture audioCapture_;
    PulseAudioMicrophoneCapture connectionKeeper_;
    // Last, so that it finishes its tasks while the keeper still exists.
    SerialQueue connectionQueue_;
};

} // namespace rezuror
