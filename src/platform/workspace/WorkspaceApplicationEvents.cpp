/*
 * Defines the virtual destructor out of line, in one translation unit.
 */
#include "platform/workspace/WorkspaceApplicationEvents.h"

namespace rezuror::platform {

WorkspaceApplicationEvents::~WorkspaceApplicationEvents() = default;

} // namespace rezuror::platform
