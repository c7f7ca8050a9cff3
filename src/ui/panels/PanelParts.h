#pragma once

#include "app/ZanIconName.h"

#include <QColor>
#include <QMargins>
#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace rezuror::panels {

// The few pieces every main-window panel draws the same way: the page header, the upper-case
// section caption, the standard card and colour helpers over the window's palette.

// Title over subtitle on the leading side, `trailing` (may be null) on the trailing side.
QWidget* pageHeader(const QString& title, const QString& subtitle, QWidget* trailing);
// A section heading: the text upper-cased, small, semibold and spaced, in the secondary ink.
QLabel* sectionLabel(const QString& text);
// A wrapping label in the secondary ink at `opacity`.
QLabel* secondaryText(const QString& text, qreal opacity = 1.0);
// The standard card: a rounded surface with a thin outline and a soft shadow; `margin` is the
// inset of the column it returns in `content`.
QWidget* card(QBoxLayout*& content, int margin = 16, qreal cornerRadius = 14);
// `colour` at `opacity`, as a style-sheet value.
QString rgba(const QColor& colour, qreal opacity = 1.0);
// A borderless button showing one decorative icon of the kit, named for screen readers.
QToolButton* iconButton(ZanIconName icon, int iconSize, const QString& fallbackSystemName,
                        const QString& accessibleName, int frame = 24);
// The panel's page: a scroll area filling `owner`, holding a top-aligned column with the
// given margins and spacing, which it returns.
QBoxLayout* scrollPage(QWidget* owner, const QMargins& margins, int spacing);
// One row of a list on a card: `line` (inset by `margins`) and, unless it is the last row, a
// divider under it inset `dividerLeading` and `dividerTrailing`.
QWidget* listRow(QHBoxLayout*& line, const QMargins& margins, bool isLast, int dividerLeading,
                 int dividerTrailing = 0, qreal dividerOpacity = 1.0);

} // namespace rezuror::panels
