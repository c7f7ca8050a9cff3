#pragma once

#include "meetings/SystemAudioStreamBuilding.h"

#include <memory>

namespace rezuror {

// Owns one capture stream and receives its samples: registered as the stream's output once,
// at the first start, and unregistered at the stop whatever the stream's stop answered.
class PulseAudioMonitorStreamSession final : public SystemAudioStreamControlling {
public:
    PulseAudioMonitorStreamSession(std::unique_ptr<MonitorStreamControlling> stream,
                                       SystemAudioStreamBuilding::SampleCallback onAudioSampleBuffer);

    std::expected<void, SystemAudioLookupError> start() override;
    std::expected<void, SystemAudioLookupError> stop() override;

    bool hasAddedAudioOutput() const { return hasAddedAudioOutput_; }

private:
    const std::unique_ptr<MonitorStreamControlling> stream_;
    const SystemAudioStreamBuilding::SampleCallback onAudioSampleBuffer_;
    bool hasAddedAudioOutput_ = false;
};

} // namespace rezuror
