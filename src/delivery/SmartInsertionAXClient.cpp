/*
 * Defines the client interface's virtual destructor once, outside the header.
 */
#include "delivery/SmartInsertionAXClient.h"

namespace rezuror {

SmartInsertionAXClient::~SmartInsertionAXClient() = default;

} // namespace rezuror
