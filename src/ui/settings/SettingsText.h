#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace rezuror {

// The few text helpers the settings views share: the system font at a point size and
// weight, a widget's text colour, and a colour at a fraction of its opacity.
QFont settingsFont(qreal pointSize, QFont::Weight weight);
void setTextColour(QWidget* widget, const QColor& colour);
QColor withOpacity(QColor colour, double opacity);
// The desktop's green of success texts ("Saved …", "Shortcut detected.").
QColor successGreen();

} // namespace rezuror
