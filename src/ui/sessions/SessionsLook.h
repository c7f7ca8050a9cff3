#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace rezuror::SessionsLook {

// The main window's colours as the Sessions tab uses them.
const QColor& textPrimary();
const QColor& textSecondary();
const QColor& stroke();
const QColor& cardBackground();
const QColor& cardBackgroundStrong();
const QColor& contentBackground();
const QColor& shadow();
const QColor& accentBlue();
const QColor& accentGreen();
const QColor& accentOrange();
const QColor& systemGreen();

QColor withOpacity(QColor colour, double opacity);
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal, bool italic = false);

// A label in the given font and colour; `selectable` lets the user select and copy it.
QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, const QColor& colour,
              QWidget* parent, bool selectable = false);
void setColour(QWidget* widget, const QColor& colour);
// The scroll area and its content draw no background of their own: what is behind shows.
void showBackdropThrough(QScrollArea* area);
// A small bordered push button; its text is also its accessible name.
QPushButton* smallButton(const QString& title, QWidget* parent);

} // namespace rezuror::SessionsLook
