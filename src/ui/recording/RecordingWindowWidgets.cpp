/*
 * Builds and paints the small parts that the recording windows share: labels, icons, rounded
 * surfaces, dots, buttons and a spinner. The free functions colour widgets through their palettes,
 * while the classes paint themselves from their own fields. Setters for labels, surfaces, dots and
 * the capsule's title compare old and new first, so repeated calls with the same values cost no
 * repaint. Dots, the close button and the spinner fix their own size, whereas the capsule button
 * tells its layout through sizeHint.
 */
#include "ui/recording/RecordingWindowWidgets.h"

#include "ui/kit/ZanIcon.h"
#include "app/ZanIconLibrary.h"
#include "ui/recording/RecordingWindowColors.h"

#include <QBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimerEvent>

#include <cmath>
#include <optional>

namespace rezuror {

namespace RecordingWindowWidgets {

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    result->setFont(font);
    // Plain text keeps Qt from guessing at rich text, so a transcript that contains tags is shown
    // letter for letter.
    result->setTextFormat(Qt::PlainText);
    setLabel(result, text, colour);
    return result;
}

void setLabel(QLabel* label, const QString& text, const QColor& colour)
{
    // Called on every frame of a recording: a label changes (and redraws) only when what it
    // shows does.
    if (label->text() != text)
        label->setText(text);
    // Both roles are written below, so both must match before the palette can be left alone.
    if (label->palette().color(QPalette::WindowText) == colour &&
        label->palette().color(QPalette::Text) == colour)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
}

ZanIcon* icon(ZanIconName name, int size, const QString& fallback, const QColor& colour,
              QWidget* parent)
{
    auto* result = new ZanIcon(name, size, fallback, true, parent);
    setIconColour(result, colour);
    return result;
}

void setIconColour(QWidget* icon, const QColor& colour)
{
    QPalette palette = icon->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    icon->setPalette(palette);
    // Unlike setLabel, this sets the palette and asks for a repaint on every call, even for the
    // same colour.
    icon->update();
}

void paintScrollAreaWith(QScrollArea* area, const QColor& fill)
{
    // The area, its viewport and its content can each fill their own background, so all three get
    // the colour. The content widget is null until it has been set on the area, so call this
    // afterwards to include it. A fully transparent fill switches the filling off.
    for (QWidget* part : {static_cast<QWidget*>(area), area->viewport(), area->widget()}) {
        if (!part)
            continue;
        QPalette palette = part->palette();
        palette.setColor(QPalette::Window, fill);
        palette.setColor(QPalette::Base, fill);
        part->setPalette(palette);
        part->setAutoFillBackground(fill.alpha() > 0);
    }
}

// The returned layout has no parent yet: the caller must add it to a widget's layout, which then
// adopts the labels and the dot. clock must not be null; it receives the still empty clock label,
// which the caller fills later.
QVBoxLayout* titleOverClock(const QString& title, const QFont& titleFont, int dotDiameter,
                            int spacing, const QFont& clockFont, QLabel** clock)
{
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(title, titleFont, RecordingWindowColors::ink()));
    auto* timerRow = new QHBoxLayout;
    timerRow->setSpacing(spacing);
    timerRow->addWidget(new Dot(dotDiameter, RecordingWindowColors::recordingRed()));
    *clock = label(QString(), clockFont, RecordingWindowColors::muted());
    timerRow->addWidget(*clock);
    // Takes up the spare width, so the dot and the clock stay together on the left.
    timerRow->addStretch(1);
    titles->addLayout(timerRow);
    return titles;
}

} // namespace RecordingWindowWidgets

namespace {

QPainterPath roundedPath(const QRectF& rect, double radius)
{
    // A negative radius asks for a full capsule, half the shorter side: a 340 × 38 rectangle gets
    // 19.
    const double r = radius < 0 ? std::min(rect.width(), rect.height()) / 2 : radius;
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

} // namespace

RoundedSurface::RoundedSurface(double radius, QColor fill, QColor stroke, double strokeWidth,
                               QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(fill), stroke_(stroke), strokeWidth_(strokeWidth)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void RoundedSurface::setColours(QColor fill, QColor stroke)
{
    if (fill == fill_ && stroke == stroke_)
        return;
    fill_ = fill;
    stroke_ = stroke;
    // paintEvent draws through surface_, so it has to be told of the new colours as well as the
    // widget.
    surface_.invalidate();
    update();
}

void RoundedSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    surface_.paint(painter, *this, [this](QPainter& canvas, const QRectF& area) {
        // The pen is centred on the path, so half its width would fall outside the widget. A
        // stroke of 2 moves the path in by 1 on each side.
        const double inset = strokeWidth_ / 2;
        const QPainterPath path = roundedPath(area.adjusted(inset, inset, -inset, -inset), radius_);
        canvas.fillPath(path, fill_);
        if (strokeWidth_ > 0 && stroke_.alpha() > 0) {
            canvas.setPen(QPen(stroke_, strokeWidth_));
            canvas.drawPath(path);
        }
    });
}

Dot::Dot(int diameter, QColor colour, QWidget* parent)
    : QWidget(parent), diameter_(diameter), colour_(colour)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Dot::setColour(QColor colour)
{
    if (colour == colour_)
        return;
    colour_ = colour;
    update();
}

void Dot::setGlow(double radius, double opacity)
{
    if (radius == glowRadius_ && opacity == glowOpacity_)
        return;
    glowRadius_ = radius;
    // Half the radius is added on each side and rounded up: a dot of 8 with a radius of 5 becomes
    // 8 + 2 × 3 = 14 wide. The widget really changes size, so its layout may move; a radius of 0
    // brings it back to the dot's diameter.
    glowOpacity_ = opacity;
    // The glow spills over the dot's own square.
    const int room = diameter_ + 2 * static_cast<int>(std::ceil(radius / 2));
    setFixedSize(room, room);
    update();
}

void Dot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    if (glowRadius_ > 0) {
        // The glow ends half the radius beyond the dot's edge, 4 + 2.5 = 6.5 for a dot of 8 and a
        // radius of 5, which fits in the 14 wide square.
        QRadialGradient glow(centre, diameter_ / 2.0 + glowRadius_ / 2);
        QColor inner = colour_;
        inner.setAlphaF(static_cast<float>(glowOpacity_));
        QColor outer = colour_;
        outer.setAlphaF(0);
        glow.setColorAt(0, inner);
        glow.setColorAt(1, outer);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(rect());
    }
    // Drawn after the glow, so the solid dot covers its middle and only the ring around it shows.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawEllipse(centre, diameter_ / 2.0, diameter_ / 2.0);
}

CloseCircleButton::CloseCircleButton(int frame, int circle, int iconSize,
                                     const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), frame_(frame), circle_(circle)
{
    setFixedSize(frame, frame);
    setAccessibleName(accessibleName);
    // Pressing the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    auto* glyph =
        RecordingWindowWidgets::icon(ZanIconName::x, iconSize, QStringLiteral("window-close"),
                                     QColor::fromRgbF(0, 0, 0, 0.6f), this);
    // The glyph lies over the button, so mouse events must pass through it for hitButton to judge
    // the whole circle.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    glyph->move((frame - iconSize) / 2, (frame - iconSize) / 2);
}

QSize CloseCircleButton::sizeHint() const
{
    return {frame_, frame_};
}

void CloseCircleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1.0f, 0.373f, 0.341f));
    painter.drawEllipse(QRectF(rect()).center(), circle_ / 2.0, circle_ / 2.0);
}

// The clickable circle spans the whole frame and not just the painted disc. With a frame of 28 and
// a disc of 14, a press 10 from the centre counts, while one in a corner, almost 20 away, does
// not.
bool CloseCircleButton::hitButton(const QPoint& position) const
{
    const QPointF centre = QRectF(rect()).center();
    return std::hypot(position.x() - centre.x(), position.y() - centre.y()) <= frame_ / 2.0;
}

PlainCapsuleButton::PlainCapsuleButton(const QString& title, Look look, QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setTitle(title, std::move(look));
}

void PlainCapsuleButton::setTitle(const QString& title, Look look)
{
    // A null text means that no title has been set yet, so the constructor's call goes through
    // even when title and look equal the defaults.
    if (title == text() && look == look_ && !text().isNull())
        return;
    look_ = std::move(look);
    setText(title);
    setAccessibleName(title);
    // The parameter has been moved from by now, so the font must be read from look_.
    setFont(look_.font);
    // Makes the layout ask for sizeHint again, as a new title or font changes the width needed.
    updateGeometry();
    update();
}

void PlainCapsuleButton::setLeadingIcon(ZanIconName name, int size, const QString& fallback)
{
    icon_ = name;
    iconSize_ = size;
    iconFallback_ = fallback;
    updateGeometry();
}

QSize PlainCapsuleButton::sizeHint() const
{
    const QFontMetrics metrics(look_.font);
    // A title 40 wide with a padding of 12 and an icon of 14 needs 40 + 24 + 14 + 8 = 86. The gap
    // of 8 must match the one in paintEvent, or the title no longer fits.
    int width = metrics.horizontalAdvance(text()) + 2 * look_.horizontalPadding;
    if (icon_)
        width += iconSize_ + 8;
    // A height of 0 or less means that the font decides: 16 for the line gives 30.
    const int height = look_.height > 0 ? look_.height : metrics.height() + 14;
    return {width, height};
}

void PlainCapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = look_.strokeWidth / 2;
    const QPainterPath path =
        roundedPath(QRectF(rect()).adjusted(inset, inset, -inset, -inset), look_.radius);
    QColor fill = look_.fill;
    if (isDown())
        fill = fill.darker(110);
    painter.fillPath(path, fill);
    if (look_.strokeWidth > 0 && look_.stroke.alpha() > 0) {
        painter.setPen(QPen(look_.stroke, look_.strokeWidth));
        painter.drawPath(path);
    }
    QRect content = rect().adjusted(look_.horizontalPadding, 0, -look_.horizontalPadding, 0);
    if (icon_) {
        const QRect iconRect(content.x(), (height() - iconSize_) / 2, iconSize_, iconSize_);
        const QImage image = ZanIconLibrary::shared().templateImage(
            *icon_, iconRect.size(), look_.text, devicePixelRatioF());
        // A null image means the library gave nothing to draw, so the desktop theme's icon of the
        // fallback name takes its place.
        if (!image.isNull())
            painter.drawImage(iconRect.topLeft(), image);
        else
            QIcon::fromTheme(iconFallback_).paint(&painter, iconRect);
        // QRect::right is the last pixel inside, hence the 1. An icon at x 12 and 14 wide ends at
        // 25, so the title starts at 34, which is 12 + 14 + 8.
        content.setLeft(iconRect.right() + 1 + 8);
    }
    painter.setPen(look_.text);
    painter.setFont(look_.font);
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft, text());
}

Spinner::Spinner(int diameter, QColor colour, QWidget* parent)
    : QWidget(parent), diameter_(diameter), colour_(colour)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour_, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The inset leaves room for the pen, which reaches 1 to either side of the arc.
    const QRectF arc = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Qt counts in sixteenths of a degree, anticlockwise from three o'clock. Negating the growing
    // angle therefore turns the 100 degree arc clockwise.
    painter.drawArc(arc, -angle_ * 16, 100 * 16);
}

void Spinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_)
        return;
    // Steps of 30 degrees every 80 ms make a full turn in 12 ticks, about one second.
    angle_ = (angle_ + 30) % 360;
    update();
}

void Spinner::showEvent(QShowEvent*)
{
    // 0 stands for no timer. Starting a second one would overwrite the first id, and hideEvent
    // could then no longer stop that timer.
    if (timer_ == 0)
        timer_ = startTimer(80);
}

void Spinner::hideEvent(QHideEvent*)
{
    if (timer_ != 0)
        killTimer(timer_);
    // Lets the next showEvent start a timer again; angle_ is kept, so the arc goes on from where
    // it stopped.
    timer_ = 0;
}

} // namespace rezuror
