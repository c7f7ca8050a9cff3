#pragma once

#include "audio/AudioDiagnostics.h"
#include "platform/audio/AudioHardware.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace rezuror {

// Records one input device and hands every block of samples, 32-bit float at the device's
// native rate and channel count with one plane per channel, to a callback on the audio
// thread. It does not convert, condition or store anything. Several instances may run at
// once, each with its own stream.
class PulseAudioMicrophoneCapture final {
public:
    using BufferCallback = std::function<void(const platform::AudioPCMBufferPtr&)>;
    // Runs once on the audio thread when the device goes away during the capture; it must
    // not block. The capture delivers nothing more afterwards; its owner stops it.
    using DeviceLostCallback = std::function<void()>;

    explicit PulseAudioMicrophoneCapture(platform::AudioHardware& hardware,
                                  AudioDiagnostics diagnostics = AudioDiagnostics::processDefault());
    ~PulseAudioMicrophoneCapture();
    PulseAudioMicrophoneCapture(const PulseAudioMicrophoneCapture&) = delete;
    PulseAudioMicrophoneCapture& operator=(const PulseAudioMicrophoneCapture&) = delete;

    // Starts (or keeps) capture from the device with this UID, or from the system default
    // input when it is absent or names no present device. True when capture runs
    // afterwards with `onBuffer` installed. Starting again on the same device only swaps
    // the callback (and the device-lost callback).
    bool start(const std::optional<QString>& inputDeviceID, BufferCallback onBuffer,
               DeviceLostCallback onDeviceLost = {});
    // Idempotent. After it returns no callback of the stopped stream starts.
    void stop();

    bool isRunning() const;
    std::optional<QString> selectedDeviceUID() const;
    std::optional<platform::AudioFormat> audioFormat() const;

private:
    std::optional<platform::AudioFormat> captureFormat(platform::AudioDeviceID device);
    std::int32_t inputCallback(std::uint32_t frameCount, platform::AudioInputRenderer& renderer);

    platform::AudioHardware& hardware_;
    const AudioDiagnostics diagnostics_;
    // Guards the five fields below; never held across a call that starts, stops or
    // renders a stream.
    mutable std::mutex lock_;
    std::unique_ptr<platform::AudioInputStream> audioUnit_;
    std::optional<platform::AudioFormat> audioFormat_;
    // Shared so the audio thread copies a pointer, not the callback, every cycle.
    std::shared_ptr<const BufferCallback> onBuffer_;
    std::shared_ptr<const DeviceLostCallback> onDeviceLost_;
    std::optional<QString> selectedDeviceUID_;
};

} // namespace rezuror
