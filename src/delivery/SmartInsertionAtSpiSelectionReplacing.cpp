/*
 * Defines the selection replacer interface's virtual destructor, out of line.
 */
#include "delivery/SmartInsertionAtSpiSelectionReplacing.h"

namespace rezuror {

SmartInsertionAtSpiSelectionReplacing::~SmartInsertionAtSpiSelectionReplacing() = default;

} // namespace rezuror
