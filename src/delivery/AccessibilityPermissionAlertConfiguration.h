#pragma once

#include <QString>

namespace rezuror {

// The texts of the alert that explains missing Accessibility access.
struct AccessibilityPermissionAlertConfiguration {
    QString title;
    QString message;
    QString openSettingsButtonTitle;
    QString cancelButtonTitle;

    bool operator==(const AccessibilityPermissionAlertConfiguration&) const = default;

    // The one configuration every caller shows.
    static AccessibilityPermissionAlertConfiguration standard()
    {
        return {QStringLiteral("Accessibility Access Required"),
                QStringLiteral(
                    "rezuror needs Accessibility access to capture app context and auto-paste. "
                    "You can allow access in your desktop's settings > Accessibility."),
                QStringLiteral("Open Desktop Settings"), QStringLiteral("Not Now")};
    }
};

} // namespace rezuror
