/*
 * Gives the settings panes their building blocks: a scrolling column, labels, buttons and cards.
 * The add functions append to the layout they are given and return the widget for further changes;
 * with a null layout they only create it, and placing it falls to the caller. The two card makers
 * return the card and hand back its inner column through a pointer that must not be null.
 */
#include "ui/settings/SettingsPaneParts.h"

#include "ui/kit/ZanCalmCard.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/settings/SettingsCalmButton.h"
#include "ui/settings/SettingsCalmCard.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace rezuror::SettingsPaneParts {

namespace {

// Replaces the colour's alpha instead of multiplying it; the parameter is a copy, so the caller's
// colour keeps its own.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// The pane must come without a layout, since a widget takes only one and the outer one is made
// here. The caller adds its rows to the returned column, which lies inside the scroll area.
QVBoxLayout* makeScrollingColumn(QWidget* pane, int spacing)
{
    auto* outer = new QVBoxLayout(pane);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    QFont font = content->font();
    font.setPointSizeF(ZanCalmType::points(14));
    font.setWeight(QFont::Medium);
    // Widgets added to the column inherit this font, except where they set their own, as the
    // labels of addText() do.
    content->setFont(font);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(spacing);
    // Keeps a short column at the top instead of spreading its items over the height of the pane.
    column->setAlignment(Qt::AlignTop);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return column;
}

QLabel* addText(QBoxLayout* layout, const QString& text, int pointSize, QFont::Weight weight,
                const QColor& color)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(ZanCalmType::points(pointSize));
    font.setWeight(weight);
    label->setFont(font);
    setTextColor(label, color);
    if (layout)
        layout->addWidget(label);
    return label;
}

void setTextColor(QLabel* label, const QColor& color)
{
    // HexArgb carries the alpha along, which the plain name() leaves out: black with alpha 128
    // becomes #80000000.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
}

QLabel* addCaption(QBoxLayout* layout, const QString& text)
{
    QLabel* caption = addText(layout, text.toUpper(), 10, QFont::DemiBold,
                              ZanCalmDesign::Palette::textSecondary());
    // Starts from the font addText() has set, so that its size and weight survive when the spacing
    // is added.
    QFont font = caption->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    caption->setFont(font);
    return caption;
}

QPushButton* addButton(QBoxLayout* layout, const QString& title)
{
    auto* button = new QPushButton(title);
    button->setAccessibleName(title);
    if (layout)
        layout->addWidget(button);
    return button;
}

void setButtonTint(QPushButton* button, const QColor& tint)
{
    // An invalid colour, such as QColor(), takes an earlier tint away and returns the button to
    // its normal look.
    if (!tint.isValid()) {
        button->setStyleSheet(QString());
        return;
    }
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; "
                                         "border-radius: 6px; padding: 4px 12px; }")
                              .arg(tint.name()));
}

SettingsCalmButton* addCalmButton(QBoxLayout* layout, const QString& title, bool emphasized)
{
    auto* button = new SettingsCalmButton(title, emphasized);
    button->setAccessibleName(title);
    if (layout)
        layout->addWidget(button);
    return button;
}

SettingsCalmCard* makeCalmCard(int padding, int spacing, QVBoxLayout** content)
{
    auto* card = new SettingsCalmCard(padding);
    card->contentLayout()->setSpacing(spacing);
    *content = card->contentLayout();
    return card;
}

ZanCalmCard* makeCard(int padding, int spacing, QVBoxLayout** content)
{
    namespace Design = ZanCalmDesign;
    auto* card =
        new ZanCalmCard(18, Qt::white, Design::Palette::stroke(), 0.8, Design::Palette::shadow());
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    *content = column;
    return card;
}

void setCardEmphasized(ZanCalmCard* card, bool emphasized)
{
    namespace Design = ZanCalmDesign;
    // Records the state on the card as a dynamic property, since the stroke alone cannot be asked
    // for it by name.
    card->setProperty("emphasized", emphasized);
    if (emphasized)
        card->setStroke(withAlpha(Design::Palette::accentBlue(), 0.22), 1.0);
    else
        card->setStroke(Design::Palette::stroke(), 0.8);
}

void setForegroundColor(QWidget* widget, const QColor& color)
{
    // Changes only the role this widget uses for its foreground, in a copy of its palette, so the
    // other colours stay and the function is not tied to labels.
    QPalette palette = widget->palette();
    palette.setColor(widget->foregroundRole(), color);
    widget->setPalette(palette);
    widget->update();
}

} // namespace rezuror::SettingsPaneParts
