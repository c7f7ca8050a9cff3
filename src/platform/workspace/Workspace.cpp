/*
 * Defines the interface's virtual destructor out of line, in one translation unit.
 */
#include "platform/workspace/Workspace.h"

namespace rezuror::platform {

Workspace::~Workspace() = default;

} // namespace rezuror::platform
