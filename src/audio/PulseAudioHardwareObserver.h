#pragma once

#include "audio/SerialQueue.h"
#include "platform/audio/AudioHardware.h"

#include <functional>
#include <memory>
#include <optional>

namespace rezuror {

// Calls `onChange` on its queue whenever the device list or the default input changes.
// The owner moves to its own thread from there.
class PulseAudioHardwareObserver final {
public:
    PulseAudioHardwareObserver(platform::AudioHardware& hardware, SerialQueue& queue);
    ~PulseAudioHardwareObserver();
    PulseAudioHardwareObserver(const PulseAudioHardwareObserver&) = delete;
    PulseAudioHardwareObserver& operator=(const PulseAudioHardwareObserver&) = delete;

    // Both idempotent; called from the owner's thread.
    void start();
    void stop();
    bool isStarted() const { return isStarted_; }

    void setOnChange(std::function<void()> onChange);

    // The label of the queue the application gives it.
    static QString queueLabel() { return QStringLiteral("rezuror.pulseaudio.hardware-observer"); }

private:
    struct Shared;

    platform::AudioHardware& hardware_;
    SerialQueue& queue_;
    bool isStarted_ = false;
    std::optional<platform::AudioHardware::ListenerToken> listenerBlock_;
    // Outlives the observer for tasks already queued, which then find it gone.
    std::shared_ptr<Shared> shared_;
};

} // namespace rezuror
