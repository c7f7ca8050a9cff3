/*
 * Defaults for a platform without a primary selection and without a focus restriction; subclasses
 * override them.
 */
#include "platform/pasteboard/Pasteboard.h"

namespace rezuror::platform {

Pasteboard::~Pasteboard() = default;

bool Pasteboard::setPrimarySelectionString(const QString&)
{
    return false;
}

bool Pasteboard::servesOtherProgramsWithoutFocus() const
{
    return true;
}

} // namespace rezuror::platform
