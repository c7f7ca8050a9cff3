/*
 * Supplies the default for backends that cannot capture system audio: a null stream, which a
 * capable backend replaces by overriding the factory.
 */
#include "platform/audio/AudioHardware.h"

#include "platform/audio/SystemAudioStream.h"

namespace rezuror::platform {

AudioHardware::~AudioHardware() = default;

std::unique_ptr<SystemAudioStream> AudioHardware::makeSystemAudioStream(SystemAudioTapDescription,
                                                                        SystemAudioProc)
{
    return nullptr;
}

} // namespace rezuror::platform
