#include "platform/pasteboard/Pasteboard.h"

namespace rezuror::platform {

Pasteboard::~Pasteboard() = default;

} // namespace rezuror::platform
