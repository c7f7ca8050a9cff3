#include "ui/featurepanes/FeaturePaneText.h"

#include "app/ZanCalmCard.h"
#include "app/ZanCalmDesign.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>

namespace rezuror::FeaturePaneText {

QLabel* label(const QString& text, qreal points, QFont::Weight weight, const QColor& color,
              bool wraps)
{
    auto* shown = new QLabel;
    QFont font = shown->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    shown->setFont(font);
    shown->setWordWrap(wraps);
    shown->setTextFormat(Qt::PlainText);
    setColor(shown, color);
    setText(shown, text);
    return shown;
}

void setText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setAccessibleName(text);
}

void setColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QWidget* card(QLayout* content, bool emphasized)
{
    namespace Palette = ZanCalmDesign::Palette;
    QColor outline = Palette::stroke();
    qreal width = 0.8;
    if (emphasized) {
        outline = Palette::accentBlue();
        outline.setAlphaF(0.22);
        width = 1.0;
    }
    auto* shown = new ZanCalmCard(18, Palette::surface(), outline, width, Palette::shadow());
    shown->setLayout(content);
    return shown;
}

QColor failureRed()
{
    return QColor(0xd7, 0x26, 0x1e);
}

QWidget* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ZanCalmDesign::Palette::stroke());
    line->setPalette(palette);
    return line;
}

} // namespace rezuror::FeaturePaneText
