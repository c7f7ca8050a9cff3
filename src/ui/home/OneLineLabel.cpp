#include "ui/home/OneLineLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

namespace rezuror {

namespace {

// Narrower than this the label is of no use: a few letters and the ellipsis.
constexpr int narrowestOneLineLabel = 40;

} // namespace

OneLineLabel::OneLineLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setFullText(text);
}

void OneLineLabel::setFullText(const QString& text)
{
    const QString simplified = text.simplified();
    if (simplified == full_ && !QLabel::text().isEmpty())
        return;
    full_ = simplified;
    setAccessibleName(full_);
    showWhatFits();
    updateGeometry();
}

void OneLineLabel::setElideMode(Qt::TextElideMode mode)
{
    elideMode_ = mode;
    showWhatFits();
}

QSize OneLineLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(full_) + margins.left() + margins.right() +
                      2 * margin() + 1;
    return {width, QLabel::sizeHint().height()};
}

QSize OneLineLabel::minimumSizeHint() const
{
    return {std::min(narrowestOneLineLabel, sizeHint().width()), QLabel::sizeHint().height()};
}

void OneLineLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showWhatFits();
}

void OneLineLabel::showWhatFits()
{
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(full_, elideMode_, std::max(room, 0));
    if (shown != text())
        setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
}

} // namespace rezuror
