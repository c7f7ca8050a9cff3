#pragma once

#include "audio/PulseAudioSystemAudioCaptureError.h"
#include "platform/audio/AudioPCMBuffer.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace rezuror {

// One audio-only capture stream of the stream-built system-audio capture.
class SystemAudioStreamControlling {
public:
    virtual ~SystemAudioStreamControlling() = default;
    virtual std::expected<void, SystemAudioLookupError> start() = 0;
    virtual std::expected<void, SystemAudioLookupError> stop() = 0;
};

// Finds what can be captured and makes the stream for one application or for all. The
// sample callback runs on the stream's thread; the buffer is valid only during the call.
class SystemAudioStreamBuilding {
public:
    using SampleCallback = std::function<void(const platform::AudioPCMBuffer&)>;

    virtual ~SystemAudioStreamBuilding() = default;
    virtual std::expected<std::unique_ptr<SystemAudioStreamControlling>, SystemAudioLookupError>
    makeStream(const QString& appIdentifier, SampleCallback onAudioSampleBuffer) = 0;
    virtual std::expected<std::unique_ptr<SystemAudioStreamControlling>, SystemAudioLookupError>
    makeAllAppsStream(SampleCallback onAudioSampleBuffer) = 0;
};

// The capture stream under a stream session: an output that receives samples, and a start
// and a stop. Used in order from one thread.
class MonitorStreamControlling {
public:
    virtual ~MonitorStreamControlling() = default;
    virtual std::expected<void, SystemAudioLookupError>
    addStreamOutput(SystemAudioStreamBuilding::SampleCallback output) = 0;
    virtual std::expected<void, SystemAudioLookupError> removeStreamOutput() = 0;
    virtual std::expected<void, SystemAudioLookupError> startCapture() = 0;
    virtual std::expected<void, SystemAudioLookupError> stopCapture() = 0;
};

} // namespace rezuror
