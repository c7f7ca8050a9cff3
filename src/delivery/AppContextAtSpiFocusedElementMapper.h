#pragma once

#include "delivery/AppContextAtSpiAttributeResult.h"
#include "delivery/AppContextAtSpiRead.h"

#include <QString>

namespace rezuror {

// How role, subrole and the protected-content flag of the focused element become its
// classification; the first matching rule wins and string comparisons are exact.
namespace AppContextAtSpiFocusedElementMapper {

AppContextFocusedElementClassification
classify(const AppContextAtSpiAttributeResult<QString>& role,
         const AppContextAtSpiAttributeResult<QString>& subrole,
         const AppContextAtSpiAttributeResult<bool>& protectedContent);

} // namespace AppContextAtSpiFocusedElementMapper

} // namespace rezuror
