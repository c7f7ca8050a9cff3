/*
 * Builds the box layouts of a card row. Both factories hand a fresh horizontal line to fill(),
 * which sets the spacing, adds the leading widgets and then a text column with stretch 1, so what
 * is added to the line later comes after the texts.
 */
#include "ui/settings/SettingsCardRow.h"

#include <QBoxLayout>
#include <QWidget>

namespace rezuror {

namespace {

SettingsCardRow fill(QHBoxLayout* line, int spacing, int textSpacing,
                     const QList<QWidget*>& leading, Qt::Alignment leadingAlignment)
{
    line->setSpacing(spacing);
    for (QWidget* widget : leading)
        line->addWidget(widget, 0, leadingAlignment);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(textSpacing);
    line->addLayout(texts, 1);
    return {line, texts};
}

} // namespace

SettingsCardRow SettingsCardRow::make(int spacing, int textSpacing, const QList<QWidget*>& leading,
                                      Qt::Alignment leadingAlignment)
{
    // No widget or layout owns this line yet, so the caller must add it to one.
    return fill(new QHBoxLayout, spacing, textSpacing, leading, leadingAlignment);
}

SettingsCardRow SettingsCardRow::makeOn(QWidget* holder, const QMargins& margins, int spacing,
                                        int textSpacing, const QList<QWidget*>& leading,
                                        Qt::Alignment leadingAlignment)
{
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(margins);
    return fill(line, spacing, textSpacing, leading, leadingAlignment);
}

} // namespace rezuror
