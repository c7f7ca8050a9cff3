/*
 * Makes the fonts and colours that settings views apply to their texts.
 */
#include "ui/settings/SettingsText.h"

#include "ui/kit/ZanCalmType.h"

#include <QPalette>
#include <QWidget>

namespace rezuror {

QFont settingsFont(qreal pointSize, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(ZanCalmType::points(pointSize));
    font.setWeight(weight);
    return font;
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    // Labels draw with WindowText, buttons with ButtonText and input fields with Text, so setting
    // all three covers each kind.
    QPalette shades = widget->palette();
    shades.setColor(QPalette::WindowText, colour);
    shades.setColor(QPalette::ButtonText, colour);
    shades.setColor(QPalette::Text, colour);
    widget->setPalette(shades);
    widget->update();
}

QColor withOpacity(QColor colour, double opacity)
{
    // Scales the existing alpha instead of replacing it: 0.5 at opacity 0.5 becomes 0.25.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

QColor successGreen()
{
    return QColor(52, 199, 89);
}

} // namespace rezuror
