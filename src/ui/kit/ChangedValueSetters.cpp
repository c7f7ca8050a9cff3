/*
 * Compares each new value with what the widget reports and calls Qt's setter only when they
 * differ, or when a font or palette is not yet the widget's own.
 */
#include "ui/kit/ChangedValueSetters.h"

#include <QFont>
#include <QPalette>
#include <QWidget>

namespace rezuror {

void setChangedStyleSheet(QWidget& widget, const QString& styleSheet)
{
    // Only the widget's own sheet is compared, as text; sheets inherited from ancestors do not
    // count.
    if (widget.styleSheet() != styleSheet) {
        widget.setStyleSheet(styleSheet);
    }
}

void setChangedFont(QWidget& widget, const QFont& font)
{
    // A font only inherited is set even when equal: setting it makes it the widget's own.
    if (!widget.testAttribute(Qt::WA_SetFont) || widget.font() != font) {
        widget.setFont(font);
    }
}

void setChangedPalette(QWidget& widget, const QPalette& palette)
{
    // An equal palette that is merely inherited would still follow later changes of the parent's,
    // so it is set once to pin it.
    if (!widget.testAttribute(Qt::WA_SetPalette) || widget.palette() != palette) {
        widget.setPalette(palette);
    }
}

void setChangedAccessibleName(QWidget& widget, const QString& name)
{
    if (widget.accessibleName() != name) {
        widget.setAccessibleName(name);
    }
}

void setChangedAccessibleDescription(QWidget& widget, const QString& description)
{
    if (widget.accessibleDescription() != description) {
        widget.setAccessibleDescription(description);
    }
}

void setChangedToolTip(QWidget& widget, const QString& toolTip)
{
    if (widget.toolTip() != toolTip) {
        widget.setToolTip(toolTip);
    }
}

} // namespace rezuror
