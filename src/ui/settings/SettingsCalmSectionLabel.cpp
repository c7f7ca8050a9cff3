#include "ui/settings/SettingsCalmSectionLabel.h"

#include "app/ZanCalmDesign.h"

namespace rezuror {

SettingsCalmSectionLabel::SettingsCalmSectionLabel(const QString& text, QWidget* parent)
    : QLabel(text.toUpper(), parent)
{
    QFont caption = font();
    caption.setPointSizeF(10);
    caption.setBold(true);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.9);
    setFont(caption);
    QColor colour = ZanCalmDesign::Palette::textSecondary();
    colour.setAlphaF(0.78f);
    QPalette shades = palette();
    shades.setColor(QPalette::WindowText, colour);
    setPalette(shades);
    setContentsMargins(4, 0, 0, 0);
    setAccessibleName(this->text());
}

} // namespace rezuror
