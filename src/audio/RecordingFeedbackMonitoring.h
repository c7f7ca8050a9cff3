#pragma once

#include "audio/RecordingFeedbackSample.h"
#include "platform/audio/AudioPCMBuffer.h"

#include <QString>

#include <functional>
#include <optional>

namespace rezuror {

// The dictation recorder as the controller uses it.
class RecordingFeedbackMonitoring {
public:
    using SampleCallback = std::function<void(const RecordingFeedbackSample&)>;
    // Receives each conditioned buffer on the audio thread; must not block.
    using BufferCallback = std::function<void(const platform::AudioPCMBufferPtr&)>;
    // Runs once on the audio thread when the microphone goes away during the recording;
    // must not block. What was recorded until then stays in the recording.
    using CaptureLostCallback = std::function<void()>;

    virtual ~RecordingFeedbackMonitoring();

    // When set, every committed recording is also copied into this folder.
    virtual std::optional<QString> debugAudioRetentionDirectoryURL() const = 0;
    virtual void setDebugAudioRetentionDirectoryURL(const std::optional<QString>& folder) = 0;

    // Begins a recording on the input (the system default when absent or not present);
    // `onSample`, `onBuffer` and `onCaptureLost` run on the audio thread. False when capture
    // did not start.
    virtual bool start(const std::optional<QString>& inputDeviceID, SampleCallback onSample,
                       BufferCallback onBuffer = {}, CaptureLostCallback onCaptureLost = {}) = 0;
    // Ends the recording; a recording with audio becomes the latest dictation recording.
    virtual void stop() = 0;
    // Ends the recording and deletes its file.
    virtual void cancel() = 0;
    // Why the recording the last stop ended lost audio (the disk would not take it), when it
    // did: it holds what could be written, or nothing.
    virtual std::optional<QString> latestRecordingWriteFailure() const { return std::nullopt; }
    // Hold or release a silent second capture so that a remote microphone stays
    // connected between dictations. Both return at once.
    virtual void keepConnected(const std::optional<QString>& inputDeviceID) = 0;
    virtual void disconnect() = 0;
};

} // namespace rezuror
