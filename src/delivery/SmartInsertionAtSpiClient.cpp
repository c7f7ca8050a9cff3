/*
 * Defines the accessibility client interface's virtual destructor, out of line.
 */
#include "delivery/SmartInsertionAtSpiClient.h"

namespace rezuror {

SmartInsertionAtSpiClient::~SmartInsertionAtSpiClient() = default;

} // namespace rezuror
