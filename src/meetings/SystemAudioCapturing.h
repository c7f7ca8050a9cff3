#pragma once

#include "audio/PulseAudioSystemAudioCaptureError.h"
#include "platform/audio/AudioPCMBuffer.h"

#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

namespace rezuror {

// A capture of what other applications play (the far side of a call) into a temporary CAF
// file. Calls come in order from one thread: set the callback, start, stop; each returns
// before the next is made.
class SystemAudioCapturing {
public:
    using BufferCallback = std::function<void(const platform::AudioPCMBuffer&)>;

    virtual ~SystemAudioCapturing() = default;

    // Receives every captured buffer after it was written, on the capture's thread. Takes
    // effect at the next start.
    virtual void setOnAudioBuffer(BufferCallback callback) = 0;
    // The audio of the running application with this identifier (trimmed, any case).
    virtual std::expected<void, SystemAudioLookupError>
    startCapture(const QString& appIdentifier) = 0;
    virtual std::expected<void, SystemAudioLookupError> startCaptureAllApps() = 0;
    // Stops and hands over the file, which then belongs to the caller; none when nothing
    // ran or no frame was written (and then no file is left).
    virtual std::expected<std::optional<QUrl>, SystemAudioLookupError> stopCapture() = 0;
};

} // namespace rezuror
