/*
 * Passes each microphone buffer through the conditioner before handing it to the session's
 * callback. Capture and conditioner live and reset together.
 */
#include "meetings/SystemSessionAudioCapture.h"

namespace rezuror {

SystemSessionAudioCapture::SystemSessionAudioCapture(platform::AudioHardware& hardware)
    : audioCapture_(hardware)
{
}

SystemSessionAudioCapture::~SystemSessionAudioCapture()
{
    // The capture callback holds this object and uses the conditioner, which is declared after the
    // capture and so destroyed before it; capture must stop first.
    stop();
}

bool SystemSessionAudioCapture::start(const std::optional<QString>& inputDeviceID,
                                      BufferCallback onBuffer)
{
    inputConditioner_.reset();
    return audioCapture_.start(inputDeviceID, [this, onBuffer = std::move(onBuffer)](
                                                  const platform::AudioPCMBufferPtr& buffer) {
        if (!buffer || !onBuffer) {
            return;
        }
        // A format the conditioner does not take reaches the session unchanged.
        auto conditioned = inputConditioner_.condition(*buffer);
        onBuffer(conditioned ? conditioned : buffer);
    });
}

void SystemSessionAudioCapture::stop()
{
    // Stopping comes before the reset, as a buffer arriving in between would otherwise leave its
    // gain behind.
    audioCapture_.stop();
    inputConditioner_.reset();
}

} // namespace rezuror
