#pragma once

#include "meetings/ScreenRecordingPermissionControlling.h"
#include "meetings/SystemAudioBufferWriting.h"
#include "meetings/SystemAudioCapturing.h"
#include "meetings/SystemAudioStreamBuilding.h"

#include <expected>
#include <memory>

namespace rezuror {

// The stream-built system-audio capture: before every start it makes sure the system-audio
// permission is there, then runs one audio-only stream (one application's audio, or all of
// it) from the stream builder, writes every block into "rezuror-system-audio-<UUID>.caf" in the
// private runtime folder and hands it to the buffer callback. Used exactly like the other
// capture (a stop and a new start at every chunk boundary).
class PulseAudioMonitorSystemAudioCapture final : public SystemAudioCapturing {
public:
    using DirectoryProvider = std::function<std::expected<QString, QString>()>;

    PulseAudioMonitorSystemAudioCapture(SystemAudioStreamBuilding& streamBuilder, DirectoryProvider temporaryDirectory,
                                       ScreenRecordingPermissionControlling& permissionController,
                                       SystemAudioBufferWriterFactory writerFactory = {});
    ~PulseAudioMonitorSystemAudioCapture() override;

    void setOnAudioBuffer(BufferCallback callback) override;
    std::expected<void, SystemAudioLookupError> startCapture(const QString& appIdentifier) override;
    std::expected<void, SystemAudioLookupError> startCaptureAllApps() override;
    std::expected<std::optional<QUrl>, SystemAudioLookupError> stopCapture() override;

private:
    struct ActiveCaptureSession;
    using StreamFactory = std::function<std::expected<std::unique_ptr<SystemAudioStreamControlling>, SystemAudioLookupError>(
        SystemAudioStreamBuilding::SampleCallback)>;

    std::expected<void, SystemAudioLookupError> ensureScreenRecordingAccessAuthorized();
    std::expected<void, SystemAudioLookupError> startCapture(const StreamFactory& streamFactory);

    SystemAudioStreamBuilding& streamBuilder_;
    const DirectoryProvider temporaryDirectory_;
    const SystemAudioBufferWriterFactory writerFactory_;
    ScreenRecordingPermissionControlling& permissionController_;
    BufferCallback onAudioBuffer_;
    std::unique_ptr<ActiveCaptureSession> activeSession_;
};

} // namespace rezuror
