#include "delivery/AppContextAtSpiFocusedElementMapper.h"

namespace rezuror::AppContextAtSpiFocusedElementMapper {

AppContextFocusedElementClassification
classify(const AppContextAtSpiAttributeResult<QString>& role,
         const AppContextAtSpiAttributeResult<QString>& subrole,
         const AppContextAtSpiAttributeResult<bool>& protectedContent)
{
    const QString* roleValue = role.valueIfPresent();
    const bool* isProtected = protectedContent.valueIfPresent();
    if (roleValue == nullptr || isProtected == nullptr || subrole.isInvalid()) {
        return AppContextFocusedElementClassification::unclassifiable;
    }
    if (*isProtected) {
        return AppContextFocusedElementClassification::protected_;
    }
    const QString secure = QStringLiteral("AXSecureTextField");
    const QString* subroleValue = subrole.valueIfPresent();
    if ((subroleValue != nullptr && *subroleValue == secure) || *roleValue == secure) {
        return AppContextFocusedElementClassification::secure;
    }
    if (*roleValue == QLatin1String("AXTextField") || *roleValue == QLatin1String("AXTextArea") ||
        *roleValue == QLatin1String("AXComboBox")) {
        return AppContextFocusedElementClassification::text;
    }
    return AppContextFocusedElementClassification::unclassifiable;
}

} // namespace rezuror::AppContextAtSpiFocusedElementMapper
