#pragma once

#include "meetings/SystemAudioStreamBuilding.h"
#include "platform/audio/AudioHardware.h"

#include <optional>
#include <vector>

namespace rezuror {

// What the sound server offers to capture: the outputs whose monitor can be recorded (the
// default output, the counterpart of a display) and the applications playing, in the
// server's order.
struct SystemAudioShareableContent {
    std::vector<std::uint32_t> displays;
    std::vector<platform::AudioProcessObject> applications;
};

// Which audio a stream takes: everything the output plays, or one application's streams.
struct SystemAudioContentFilter {
    std::uint32_t display = 0;
    std::optional<QString> applicationIdentifier; // none: all applications
};

// Builds streams over the sound server. The content loader and the stream factory are
// replaceable, so that the order of the checks can be tested without a server.
class PulseAudioMonitorStreamBuilder final : public SystemAudioStreamBuilding {
public:
    using ContentLoader = std::function<std::expected<SystemAudioShareableContent, SystemAudioLookupError>()>;
    using StreamSessionFactory = std::function<std::unique_ptr<SystemAudioStreamControlling>(
        const SystemAudioContentFilter&, SampleCallback)>;

    // Defaults: the hardware's default output and playback streams; a stream session over the
    // hardware's system-audio stream.
    explicit PulseAudioMonitorStreamBuilder(platform::AudioHardware& hardware, ContentLoader loadShareableContent = {},
                                                      StreamSessionFactory streamSessionFactory = {});

    std::expected<std::unique_ptr<SystemAudioStreamControlling>, SystemAudioLookupError>
    makeStream(const QString& appIdentifier, SampleCallback onAudioSampleBuffer) override;
    std::expected<std::unique_ptr<SystemAudioStreamControlling>, SystemAudioLookupError>
    makeAllAppsStream(SampleCallback onAudioSampleBuffer) override;

private:
    const ContentLoader loadShareableContent_;
    const StreamSessionFactory streamSessionFactory_;
};

} // namespace rezuror
