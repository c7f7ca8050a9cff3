/*
 * Turns a system error number into the C library's text, decoded as local 8-bit.
 */
#include "platform/process/ChildProcessError.h"

#include <cstring>

namespace rezuror::platform {

QString ChildProcessError::messageFor(int systemError)
{
    return QString::fromLocal8Bit(std::strerror(systemError));
}

} // namespace rezuror::platform
