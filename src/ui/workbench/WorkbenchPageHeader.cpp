/*
 * Builds a page's title row once, in the constructor: a text column that takes the spare width,
 * then an optional widget after it. The labels are created without a parent; the layouts hand them
 * to the header, which then owns them, and the trailing widget too.
 */
#include "ui/workbench/WorkbenchPageHeader.h"

#include "ui/kit/ZanCalmType.h"
#include "ui/workbench/WorkbenchTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace rezuror {

namespace {

QLabel* headerText(const QString& text, double pointSize, QFont::Weight weight,
                   const QColor& color)
{
    auto* label = new QLabel(text);
    // Plain text keeps characters such as "<" in a title literal, where QLabel would otherwise
    // look for markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(ZanCalmType::points(pointSize));
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

WorkbenchPageHeader::WorkbenchPageHeader(const QString& title, const QString& subtitle,
                                         QWidget* trailing, QWidget* parent)
    : QWidget(parent), trailing_(trailing)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    title_ = headerText(title, 19, QFont::Bold, WorkbenchTheme::textPrimary());
    title_->setObjectName(QStringLiteral("pageTitle"));
    subtitle_ = headerText(subtitle, 10, QFont::Normal, WorkbenchTheme::textSecondary());
    subtitle_->setObjectName(QStringLiteral("pageSubtitle"));
    subtitle_->setWordWrap(true);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    row->addLayout(column, 1);
    row->addSpacing(16);
    // Bottom alignment keeps the trailing widget level with the end of the subtitle when that
    // wraps onto more lines.
    if (trailing_)
        row->addWidget(trailing_, 0, Qt::AlignBottom);
}

} // namespace rezuror
