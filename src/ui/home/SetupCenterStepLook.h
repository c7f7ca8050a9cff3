#pragma once

#include "app/ZanIconName.h"
#include "onboarding/SetupCenterPresentation.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace rezuror {

// How a setup step looks wherever it is listed (the first-run wizard, the Home check):
// its icon with the theme icon drawn when the icon is missing.
struct SetupCenterStepIcon {
    ZanIconName name;
    QString fallbackSystemName;
};
SetupCenterStepIcon setupCenterStepIcon(SetupCenterStepID id);

// The desktop's plain green of a finished or healthy state.
QColor systemGreen();

// A colour with its opacity as a style sheet writes it.
QString cssColor(const QColor& color);

// A label in the system font at `pointSize` and `weight`, in `color`.
QLabel* homeLabel(const QString& text, int pointSize, int weight, const QColor& color,
                  QWidget* parent = nullptr);
// A small filled circle of `diameter` in `color`, hidden from assistive technologies.
QWidget* homeDot(int diameter, const QColor& color, QWidget* parent = nullptr);
// Repaints a dot of homeDot() in another colour.
void setHomeDotColor(QWidget* dot, const QColor& color);

} // namespace rezuror
