#pragma once

#include "audio/PulseAudioMicrophoneCapture.h"
#include "audio/MicrophoneInputConditioner.h"
#include "meetings/SessionAudioCapturing.h"

namespace rezuror {

// The session microphone: the sound server's input, conditioned to clean mono (high-pass,
// gain, clamp) before it reaches the session. The conditioner starts fresh at every start
// and stop, so a session is never shaped by the gain of the one before.
class SystemSessionAudioCapture final : public SessionAudioCapturing {
public:
    explicit SystemSessionAudioCapture(platform::AudioHardware& hardware);
    ~SystemSessionAudioCapture() override;

    bool start(const std::optional<QString>& inputDeviceID, BufferCallback onBuffer) override;
    void stop() override;

    const MicrophoneInputConditioner& inputConditioner() const { return inputConditioner_; }

private:
    PulseAudioMicrophoneCapture audioCapture_;
    MicrophoneInputConditioner inputConditioner_;
};

} // namespace rezuror
