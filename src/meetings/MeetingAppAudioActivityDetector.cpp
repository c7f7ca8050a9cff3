#include "meetings/MeetingAppAudioActivityDetector.h"

#include "platform/audio/SystemAudioStream.h"
#include "platform/workspace/LinuxApplicationIdentifiers.h"

#include <QDeadlineTimer>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace rezuror::MeetingAppAudioActivityDetector {

namespace {

// About -80 dBFS: below the quietest sound a call plays, above dithering noise.
constexpr float audiblePeak = 1.0e-4f;

// The name under which a stream's application is one of the wanted ones: a name it reports
// itself, or the identifier the desktop's table gives that name.
std::optional<QString> wantedName(const platform::AudioProcessObject& process, const QSet<QString>& wanted)
{
    for (const QString& name : process.applicationIdentifiers) {
        if (name.isEmpty())
            continue;
        if (wanted.contains(name.toLower()))
            return name;
        if (const auto mapped = platform::wellKnownDesktopId(name);
            mapped && wanted.contains(mapped->toLower()))
            return *mapped;
    }
    return std::nullopt;
}

// Listens to the one stream for `window` of its sound; true as soon as it carries sound. A
// stream's sound reaches a monitor only when the server mixes the next block for the speakers,
// and a player that buffers generously (two seconds is common) makes the server mix a second
// or more at a time: the window starts with the stream's first delivery, which may take up to
// `deliveryTimeout`.
bool carriesSound(platform::AudioHardware& hardware, std::uint32_t streamID, std::chrono::milliseconds window,
                  std::chrono::milliseconds deliveryTimeout)
{
    struct Listener {
        std::mutex lock;
        std::condition_variable heard;
        bool delivered = false;
        bool audible = false;
    };
    auto listener = std::make_shared<Listener>();
    platform::SystemAudioTapDescription description;
    description.includes = [streamID](const platform::AudioProcessObject& process) { return process.id == streamID; };
    auto stream = hardware.makeSystemAudioStream(std::move(description), [listener](const platform::AudioPCMBuffer& buffer) {
        float peak = 0;
        for (std::uint32_t channel = 0; channel < buffer.format().channelCount(); ++channel) {
            const float* samples = buffer.floatChannelData(channel);
            if (samples == nullptr)
                continue;
            for (std::uint32_t frame = 0; frame < buffer.frameLength(); ++frame)
                peak = std::max(peak, std::abs(samples[frame * buffer.stride()]));
        }
        std::lock_guard guard(listener->lock);
        listener->delivered = true;
        listener->audible = listener->audible || peak >= audiblePeak;
        listener->heard.notify_all();
    });
    if (!stream || !stream->start())
        return false;
    bool audible = false;
    {
        std::unique_lock guard(listener->lock);
        if (listener->heard.wait_for(guard, deliveryTimeout, [&] { return listener->delivered; }))
            audible = listener->heard.wait_for(guard, window, [&] { return listener->audible; });
    }
    stream->stop();
    return audible;
}

} // namespace

std::optional<QString> activeApplicationIdentifier(platform::AudioHardware& hardware, const QSet<QString>& applicationIdentifiers,
                                              std::chrono::milliseconds listenWindow,
                                              std::chrono::milliseconds deliveryTimeout)
{
    QSet<QString> wanted;
    for (const QString& identifier : applicationIdentifiers) {
        const QString normalized = identifier.trimmed().toLower();
        if (!normalized.isEmpty())
            wanted.insert(normalized);
    }
    if (wanted.isEmpty())
        return std::nullopt;
    const auto processes = hardware.processObjects();
    if (!processes)
        return std::nullopt;
    for (const platform::AudioProcessObject& process : *processes) {
        const auto name = wantedName(process, wanted);
        if (!name || !process.isRunningOutput)
            continue;
        if (carriesSound(hardware, process.id, listenWindow, deliveryTimeout))
            return name;
    }
    return std::nullopt;
}

} // namespace rezuror::MeetingAppAudioActivityDetector
