/*
 * Defines the capturing interface's virtual destructor out of line.
 */
#include "delivery/SmartInsertionTargetCapturing.h"

namespace rezuror {

SmartInsertionTargetCapturing::~SmartInsertionTargetCapturing() = default;

} // namespace rezuror
