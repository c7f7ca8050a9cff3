#pragma once

class QFont;
class QPalette;
class QString;
class QWidget;

namespace rezuror {

// Setters for views that render again on every change of the state they follow, which
// during a dictation is a dozen times a second. Qt's own setters act even when handed the
// value a widget already has: a style sheet is parsed and the widget and its children
// polished anew, a font or a palette is propagated to every child, and an accessible name,
// description or tool tip is announced to the screen reader as changed. These act only on
// a change, so that a render that finds nothing new costs next to nothing.
void setChangedStyleSheet(QWidget& widget, const QString& styleSheet);
void setChangedFont(QWidget& widget, const QFont& font);
void setChangedPalette(QWidget& widget, const QPalette& palette);
void setChangedAccessibleName(QWidget& widget, const QString& name);
void setChangedAccessibleDescription(QWidget& widget, const QString& description);
void setChangedToolTip(QWidget& widget, const QString& toolTip);

} // namespace rezuror
