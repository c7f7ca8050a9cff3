/*
 * Builds a caption label without a parent, for the caller to place in a layout, with its look set
 * on the label's own font and palette instead of a style sheet.
 */
#include "ui/workbench/SectionLabel.h"

#include "ui/kit/ZanCalmType.h"
#include "ui/workbench/WorkbenchTheme.h"

#include <QLabel>

namespace rezuror {

QLabel* sectionLabel(const QString& caption)
{
    auto* label = new QLabel(caption.toUpper());
    label->setObjectName(QStringLiteral("sectionLabel"));
    // Markup characters in a caption show as typed.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(ZanCalmType::points(10));
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, WorkbenchTheme::textSecondary());
    label->setPalette(palette);
    return label;
}

} // namespace rezuror
