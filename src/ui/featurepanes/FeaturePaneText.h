#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QLayout;
class QWidget;

namespace rezuror::FeaturePaneText {

// A label of the feature panes: `points` in the given weight and colour, wrapping unless
// told not to. Its accessible name is its text, so that a screen reader (and the desktop
// tests) read what it says.
QLabel* label(const QString& text, qreal points, QFont::Weight weight, const QColor& color,
              bool wraps = true);
void setText(QLabel* label, const QString& text);
void setColor(QLabel* label, const QColor& color);

// The pane's card around `content`: rounded, filled and outlined; an emphasised card (a
// running activity, the wizard) is outlined in the blue accent.
QWidget* card(QLayout* content, bool emphasized);

// The red of failures (the system red of the other windows).
QColor failureRed();

// A horizontal rule of the stroke colour.
QWidget* divider();

} // namespace rezuror::FeaturePaneText
