#pragma once

#include "platform/audio/AudioPCMBuffer.h"

namespace rezuror::AudioPCMBufferCopying {

// A deep copy in the same format, with capacity equal to the source's frame length. No
// buffer when none can be made (an empty source).
platform::AudioPCMBufferPtr copy(const platform::AudioPCMBuffer& source);

} // namespace rezuror::AudioPCMBufferCopying
