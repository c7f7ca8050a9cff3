#include "platform/pasteboard/Pasteboard.h"

namespace rezuror::platform {

Pasteboard::~Pasteboard() = default;

bool Pasteboard::setPrimarySelectionString(const QString&)
{
    return false;
}

} // namespace rezuror::platform
