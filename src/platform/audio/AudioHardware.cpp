#include "platform/audio/AudioHardware.h"

namespace rezuror::platform {

AudioHardware::~AudioHardware() = default;

} // namespace rezuror::platform
