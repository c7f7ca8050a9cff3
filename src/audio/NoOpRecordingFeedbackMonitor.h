/*
 * Satisfies the recording monitor interface without touching audio. The retention folder is its
 * sole state: the setter stores it and the getter returns it, but start ignores it. The stop,
 * cancel and connection calls have no effect, so their order does not matter.
 */
#pragma once

#include "audio/RecordingFeedbackMonitoring.h"

namespace rezuror {

// Records nothing: start succeeds without capturing or calling back.
class NoOpRecordingFeedbackMonitor final : public RecordingFeedbackMonitoring {
public:
    std::optional<QString> debugAudioRetentionDirectoryURL() const override
    {
        return retentionFolder_;
    }
    void setDebugAudioRetentionDirectoryURL(const std::optional<QString>& folder) override
    {
        retentionFolder_ = folder;
    }
    bool start(const std::optional<QString>&, SampleCallback, BufferCallback = {},
               CaptureLostCallback = {}) override
    {
        return true;
    }
    void stop() override {}
    void cancel() override {}
    void keepConnected(const std::optional<QString>&) override {}
    void disconnect() override {}

private:
    std::optional<QString> retentionFolder_;
};

} // namespace rezuror
