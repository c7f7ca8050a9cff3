/*
 * Gives the Sessions tab its shared colours, fonts and small widget builders. The named colours
 * forward to the application's palette, except for one green that is defined here. Labels and
 * buttons are built through the same font helper, so a change to its size conversion reaches them
 * all. The builders give each widget to the parent passed in.
 */
#include "ui/sessions/SessionsLook.h"

#include "ui/kit/ChangedValueSetters.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace rezuror::SessionsLook {

namespace Palette = ZanCalmDesign::Palette;

// These hand out references to constant colours. Code that needs a fainter shade passes them
// through withOpacity(), which works on a copy.
const QColor& textPrimary() { return Palette::textPrimary(); }
const QColor& textSecondary() { return Palette::textSecondary(); }
const QColor& stroke() { return Palette::strokeStrong(); }
const QColor& cardBackground() { return Palette::surface(); }
const QColor& cardBackgroundStrong() { return Palette::surfaceStrong(); }
const QColor& contentBackground() { return Palette::content(); }
const QColor& shadow() { return Palette::shadowDeep(); }
const QColor& accentBlue() { return Palette::accentBlue(); }
const QColor& accentGreen() { return Palette::accentGreen(); }
const QColor& accentOrange() { return Palette::accentOrange(); }

// The colour is built on the first call and then lives until the program ends, so the returned
// reference stays valid.
const QColor& systemGreen()
{
    static const QColor green(52, 199, 89);
    return green;
}

QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

// The size is given in pixels but set in points, converted by ZanCalmType::points().
QFont font(int pixelSize, QFont::Weight weight, bool italic)
{
    QFont f;
    f.setPointSizeF(ZanCalmType::points(pixelSize));
    f.setWeight(weight);
    f.setItalic(italic);
    return f;
}

// Starts from the widget's own palette, so its other colours stay as they are. Both text roles are
// set because labels draw with WindowText and input fields with Text.
void setColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    setChangedPalette(*widget, palette);
}

QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, const QColor& colour, QWidget* parent,
              bool selectable)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font(pixelSize, weight));
    // Session titles and transcripts go through here. As plain text, a spoken or typed "<b>" shows
    // as those characters instead of being read as markup.
    label->setTextFormat(Qt::PlainText);
    setColour(label, colour);
    if (selectable) {
        // Selectable text also wraps, so a caller that asks for selection gets a label whose
        // height depends on its width.
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    return label;
}

void showBackdropThrough(QScrollArea* area)
{
    // Neither layer fills: the viewport's fill is on by default and the scroll area turns the
    // content's on when it takes it, so this runs once the content is set.
    area->viewport()->setAutoFillBackground(false);
    // An area without content yet has no widget to change, so only its viewport is handled then.
    if (QWidget* content = area->widget())
        content->setAutoFillBackground(false);
}

QPushButton* smallButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFont(font(11, QFont::Medium));
    button->setAccessibleName(title);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace rezuror::SessionsLook
