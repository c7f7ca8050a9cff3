#pragma once

#include "platform/audio/AudioPCMBuffer.h"

#include <QString>

#include <functional>
#include <optional>

namespace rezuror {

// The microphone side of a session recording.
class SessionAudioCapturing {
public:
    using BufferCallback = std::function<void(const platform::AudioPCMBufferPtr&)>;

    virtual ~SessionAudioCapturing() = default;
    // Device UID, or none for the system default input. The callback runs on the capture's
    // audio thread. True when capture runs.
    virtual bool start(const std::optional<QString>& inputDeviceID, BufferCallback onBuffer) = 0;
    // No callback follows once it returns.
    virtual void stop() = 0;
};

} // namespace rezuror
