#pragma once

#include "meetings/SystemAudioBufferWriting.h"
#include "meetings/SystemAudioCapturing.h"
#include "platform/audio/AudioHardware.h"

#include <expected>
#include <memory>
#include <mutex>
#include <optional>

namespace rezuror {

namespace platform {
class SystemAudioStream;
}

// System audio over the sound server: one application's playback streams alone, or the
// playback streams of every application but this program, on whichever output they play,
// followed as they come, go and move. Applications are known by the names their streams
// carry (application id, program, name) and by the identifier the desktop's table gives
// those names, so a meeting application is found under the identifier the rest of the
// program uses for it. The audio goes into "rezuror-system-audio-<UUID>.caf" in the private
// runtime folder.
class PulseAudioSinkInputSystemAudioCapture final : public SystemAudioCapturing {
public:
    using DirectoryProvider = std::function<std::expected<QString, QString>()>;

    PulseAudioSinkInputSystemAudioCapture(platform::AudioHardware& hardware,
                                          DirectoryProvider temporaryDirectory,
                                          SystemAudioBufferWriterFactory writerFactory = {});
    ~PulseAudioSinkInputSystemAudioCapture() override;

    void setOnAudioBuffer(BufferCallback callback) override;
    std::expected<void, SystemAudioLookupError> startCapture(const QString& appIdentifier) override;
    // Every application's streams except those of this process (its own sounds stay out of
    // the meeting), at the default output's pace: silence while none of them plays.
    std::expected<void, SystemAudioLookupError> startCaptureAllApps() override;
    std::expected<std::optional<QUrl>, SystemAudioLookupError> stopCapture() override;

    // What "all applications" listens to: every application's playback streams but this
    // process's own, at the default output's pace.
    static platform::SystemAudioTapDescription allApplicationsButThisOne();
    // Whether a playback stream belongs to the application with this identifier.
    static bool processMatches(const platform::AudioProcessObject& process,
                               const QString& applicationIdentifier);

private:
    struct ActiveCaptureSession;

    std::expected<void, SystemAudioLookupError>
    startCapture(platform::SystemAudioTapDescription description);

    platform::AudioHardware& hardware_;
    const DirectoryProvider temporaryDirectory_;
    const SystemAudioBufferWriterFactory writerFactory_;
    BufferCallback onAudioBuffer_;
    std::unique_ptr<ActiveCaptureSession> activeSession_;
};

} // namespace rezuror
