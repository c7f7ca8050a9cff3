#pragma once

#include "delivery/AccessibilityDependentSettings.h"
#include "delivery/AccessibilityPermissionStatus.h"
#include "delivery/PasteTestMatrixStatus.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace rezuror {

// The texts of the Paste Reliability pane, built afresh each time it is shown.
struct PasteReliabilityPresentation {
    QString intendedAutoPasteTitle;
    QString intendedAutoPasteDetail;
    std::optional<QString> effectiveAutoPasteTitle; // only when intended and effective differ
    std::optional<QString> effectiveAutoPasteDetail;
    QString accessibilityTitle;
    QString accessibilityDetail;
    QString matrixTitle;
    QString matrixDetail;
    QStringList missingAppNames;
    QString fallbackTitle;
    QString fallbackDetail;

    PasteReliabilityPresentation(const AccessibilityDependentSettings& intendedSettings,
                                 const AccessibilityDependentSettings& effectiveSettings,
                                 AccessibilityPermissionStatus accessibilityStatus,
                                 const PasteTestMatrixStatus& matrixStatus);

    bool operator==(const PasteReliabilityPresentation&) const = default;
};

} // namespace rezuror
