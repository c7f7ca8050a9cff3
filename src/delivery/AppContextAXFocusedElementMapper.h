#pragma once

#include "delivery/AppContextAXAttributeResult.h"
#include "delivery/AppContextAXRead.h"

#include <QString>

namespace rezuror {

// How role, subrole and the protected-content flag of the focused element become its
// classification; the first matching rule wins and string comparisons are exact.
namespace AppContextAXFocusedElementMapper {

AppContextFocusedElementClassification
classify(const AppContextAXAttributeResult<QString>& role,
         const AppContextAXAttributeResult<QString>& subrole,
         const AppContextAXAttributeResult<bool>& protectedContent);

} // namespace AppContextAXFocusedElementMapper

} // namespace rezuror
