/*
 * Turns a QLabel into a caption: the text is upper-cased before QLabel receives it, so text() and
 * the accessible name taken from it are the capitals, not the string passed in.
 */
#include "ui/settings/SettingsCalmSectionLabel.h"

#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/settings/SettingsText.h"

namespace rezuror {

SettingsCalmSectionLabel::SettingsCalmSectionLabel(const QString& text, QWidget* parent)
    : QLabel(text.toUpper(), parent)
{
    QFont caption = font();
    caption.setPointSizeF(ZanCalmType::points(10));
    caption.setBold(true);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.9);
    setFont(caption);
    setTextColour(this, withOpacity(ZanCalmDesign::Palette::textSecondary(), 0.78));
    setContentsMargins(4, 0, 0, 0);
    setAccessibleName(this->text());
}

} // namespace rezuror
