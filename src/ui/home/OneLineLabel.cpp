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

void OneLineLabel::setMinimumScale(double scale)
{
    fullSizeFont_ = font();
    minimumScale_ = std::clamp(scale, 0.1, 1.0);
    showWhatFits();
    updateGeometry();
}

QFont OneLineLabel::fullSizeFont() const
{
    // Without a least scale the label's font is never changed here, whoever sets it.
    return minimumScale_ < 1.0 ? fullSizeFont_ : font();
}

QSize OneLineLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = QFontMetrics(fullSizeFont()).horizontalAdvance(full_) + margins.left() +
                      margins.right() + 2 * margin() + 1;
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
    const int room = std::max(contentsRect().width() - 2 * margin(), 0);
    // Half a point at a time down to the least scale: the largest size the whole text fits at.
    QFont fitting = fullSizeFont();
    if (minimumScale_ < 1.0 && fitting.pointSizeF() > 0) {
        const double full = fitting.pointSizeF();
        for (double size = full; QFontMetrics(fitting).horizontalAdvance(full_) > room &&
                                 size - 0.5 >= full * minimumScale_;) {
            size -= 0.5;
            fitting.setPointSizeF(size);
        }
    }
    if (fitting != font())
        setFont(fitting);
    const QString shown = QFontMetrics(fitting).elidedText(full_, elideMode_, room);
    if (shown != text())
        setText(shown);
    setToolTip(isCut() ? full_ : QString());
}

} // namespace rezuror
