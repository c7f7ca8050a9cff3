/*
 * Declares the level test on top of a microphone capture of its own, which start() restarts on the
 * requested device and destruction stops.
 */
#pragma once

#include "audio/PulseAudioMicrophoneCapture.h"
#include "audio/MicrophoneLevelTesting.h"

namespace rezuror {

class SystemMicrophoneLevelTester final : public MicrophoneLevelTesting {
public:
    explicit SystemMicrophoneLevelTester(platform::AudioHardware& hardware);
    ~SystemMicrophoneLevelTester() override;

    bool start(const std::optional<QString>& inputDeviceID, std::function<void(double)> onLevel) override;
    void stop() override;

private:
    struct MainThreadLevelHandlerBox;

    PulseAudioMicrophoneCapture audioCapture_;
};

} // namespace rezuror
