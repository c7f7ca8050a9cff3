/*
 * Defines the replacer interface's virtual destructor once, outside the header.
 */
#include "delivery/SmartInsertionAXSelectionReplacing.h"

namespace rezuror {

SmartInsertionAXSelectionReplacing::~SmartInsertionAXSelectionReplacing() = default;

} // namespace rezuror
