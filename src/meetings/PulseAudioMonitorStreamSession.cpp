/*
 * Puts one sample callback on a capture stream and drives that stream's start and stop, with a
 * flag that tells whether the callback is registered.
 */
#include "meetings/PulseAudioMonitorStreamSession.h"

namespace rezuror {

PulseAudioMonitorStreamSession::PulseAudioMonitorStreamSession(
    std::unique_ptr<MonitorStreamControlling> stream, SystemAudioStreamBuilding::SampleCallback onAudioSampleBuffer)
    : stream_(std::move(stream)), onAudioSampleBuffer_(std::move(onAudioSampleBuffer))
{
}

std::expected<void, SystemAudioLookupError> PulseAudioMonitorStreamSession::start()
{
    // If startCapture fails, the output stays registered, so a retry without a stop does not add
    // it twice.
    if (!hasAddedAudioOutput_) {
        // Empty blocks never reach the capture.
        auto added = stream_->addStreamOutput([callback = onAudioSampleBuffer_](const platform::AudioPCMBuffer& buffer) {
            if (buffer.frameLength() > 0 && callback)
                callback(buffer);
        });
        if (!added)
            return added;
        hasAddedAudioOutput_ = true;
    }
    return stream_->startCapture();
}

std::expected<void, SystemAudioLookupError> PulseAudioMonitorStreamSession::stop()
{
    // The result is held back until the output is removed, so a failed stop is still reported to
    // the caller.
    const auto stopped = stream_->stopCapture();
    if (hasAddedAudioOutput_) {
        (void)stream_->removeStreamOutput();
        hasAddedAudioOutput_ = false;
    }
    return stopped;
}

} // namespace rezuror
