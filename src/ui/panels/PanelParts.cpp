/*
 * Builds the shared pieces that panels are assembled from, taking colours from the palette and
 * writing them into style sheets through rgba. The widgets come back without a parent, so the
 * caller has to put them in a layout or own them some other way. scrollPage differs in that it
 * installs itself on the widget it is given. Where a caller must add its own contents, the inner
 * layout is handed back too: card and listRow assign it to a reference argument, and scrollPage
 * returns it.
 */
#include "ui/panels/PanelParts.h"

#include "ui/kit/ZanCalmCard.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace rezuror::panels {

using namespace ZanCalmDesign;

QString rgba(const QColor& colour, qreal opacity)
{
    // The opacity multiplies the colour's own alpha instead of replacing it: an opaque colour at
    // 0.13 ends in 0.130, and one already at half alpha, at 0.5, ends in 0.250.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF() * opacity, 0, 'f', 3);
}

QWidget* pageHeader(const QString& title, const QString& subtitle, QWidget* trailing)
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    titleLabel->setStyleSheet(
        ZanCalmType::scaled(QStringLiteral("font-size: 24px; font-weight: 600; color: %1;")
                                .arg(rgba(Palette::textPrimary()))));
    texts->addWidget(titleLabel);
    auto* subtitleLabel = secondaryText(subtitle);
    subtitleLabel->setObjectName(QStringLiteral("pageSubtitle"));
    texts->addWidget(subtitleLabel);
    // The stretch gives the texts all the spare width, which pushes the trailing widget to the far
    // edge at its own size.
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignBottom);
    return header;
}

QLabel* sectionLabel(const QString& text)
{
    auto* label = new QLabel(text.toUpper());
    label->setStyleSheet(ZanCalmType::scaled(
        QStringLiteral("font-size: 11px; font-weight: 600; letter-spacing: 1px; color: %1;")
            .arg(rgba(Palette::textSecondary()))));
    return label;
}

QLabel* secondaryText(const QString& text, qreal opacity)
{
    auto* label = new QLabel(text);
    // Wrapping makes the label's height depend on its width; a caller that needs a single line has
    // to switch it off again.
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(Palette::textSecondary(), opacity)));
    return label;
}

QWidget* card(QBoxLayout*& content, int margin, qreal cornerRadius)
{
    auto* surface = new ZanCalmCard(cornerRadius, Palette::surface(), Palette::stroke(), 0.8,
                                    Palette::shadow());
    // Any layout already in `content` is overwritten. This one is installed on the card, so
    // widgets added to it become the card's children. Its spacing starts at 0, and callers that
    // want gaps set their own.
    content = new QVBoxLayout(surface);
    content->setContentsMargins(margin, margin, margin, margin);
    content->setSpacing(0);
    return surface;
}

QToolButton* iconButton(ZanIconName icon, int iconSize, const QString& fallbackSystemName,
                        const QString& accessibleName, int frame)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setFixedSize(frame, frame);
    button->setAccessibleName(accessibleName);
    button->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* glyph = new ZanIcon(icon, iconSize, fallbackSystemName, true);
    // Mouse events pass through the glyph, so a press on the icon reaches the button underneath.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(glyph, 0, Qt::AlignCenter);
    return button;
}

QBoxLayout* scrollPage(QWidget* owner, const QMargins& margins, int spacing)
{
    // The owner must not have a layout yet, since a widget takes only one.
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // The page follows the viewport's width, which lets wrapping labels wrap instead of keeping a
    // width of their own.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(margins);
    pageLayout->setSpacing(0);
    // The column is nested in the page's layout so that its spacing applies between the caller's
    // sections but not before the stretch below them.
    auto* column = new QVBoxLayout;
    column->setSpacing(spacing);
    pageLayout->addLayout(column);
    // Content sits at the top however tall the page is.
    pageLayout->addStretch(1);
    // QScrollArea wants the page's layout in place before this call. Widgets added to the returned
    // column later still count, because the area resizes the page.
    scroll->setWidget(page);
    return column;
}

QWidget* listRow(QHBoxLayout*& line, const QMargins& margins, bool isLast, int dividerLeading,
                 int dividerTrailing, qreal dividerOpacity)
{
    auto* row = new QWidget;
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    line = new QHBoxLayout;
    line->setContentsMargins(margins);
    line->setSpacing(10);
    stack->addLayout(line);
    // The divider belongs to the row above it, so removing a row removes its line as well.
    if (!isLast) {
        auto* divider = new QFrame;
        divider->setObjectName(QStringLiteral("listRowDivider"));
        divider->setFixedHeight(1);
        // The insets are style-sheet margins, so the frame spans the whole row and just its
        // painted part is shortened.
        divider->setStyleSheet(QStringLiteral("QFrame { background: %1; margin-left: %2px; "
                                              "margin-right: %3px; }")
                                   .arg(rgba(Palette::stroke(), dividerOpacity))
                                   .arg(dividerLeading)
                                   .arg(dividerTrailing));
        stack->addWidget(divider);
    }
    return row;
}

} // namespace rezuror::panels
