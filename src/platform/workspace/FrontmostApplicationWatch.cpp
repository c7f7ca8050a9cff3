/*
 * Defines the abstract watch's virtual destructor out of line.
 */
#include "platform/workspace/FrontmostApplicationWatch.h"

namespace rezuror::platform {

FrontmostApplicationWatch::~FrontmostApplicationWatch() = default;

} // namespace rezuror::platform
