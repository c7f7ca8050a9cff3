/*
 * Defines the interface's virtual destructor out of line, which gives its vtable one home.
 */
#include "storage/LocalStorageWriting.h"

namespace rezuror {

LocalStorageWriting::~LocalStorageWriting() = default;

} // namespace rezuror
