/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "platform/hotkeys/GlobalHotKeys.h"

namespace rezuror::platform {

GlobalHotKeys::~GlobalHotKeys() = default;

} // namespace rezuror::platform
