/*
 * Draws a row of rounded segments whose lit part follows an input level. The meter keeps two
 * levels: the one set last, which the public colour query answers for, and the one on screen,
 * which an animation moves towards it and which painting reads. Each animation step stores its
 * value and asks for a repaint, so setting a level changes no pixels by itself. Switching between
 * active and inactive repaints at once, without easing.
 */
#include "ui/settings/MicrophoneLevelMeter.h"

#include "ui/kit/ZanCalmDesign.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace rezuror {

namespace {

constexpr int segmentSpacing = 3;
constexpr int segmentHeight = 10;

QColor systemColour(int red, int green, int blue, double opacity)
{
    QColor colour(red, green, blue);
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

} // namespace

MicrophoneLevelMeter::MicrophoneLevelMeter(double level, bool isActive, int segmentCount,
                                           double yellowThreshold, double greenThreshold,
                                           QWidget* parent)
    : QWidget(parent), level_(level), isActive_(isActive),
      segmentCount_(std::max(segmentCount, 0)), yellowThreshold_(yellowThreshold),
      greenThreshold_(greenThreshold), shownLevel_(level),
      animation_(new QVariantAnimation(this))
{
    animation_->setDuration(80);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownLevel_ = value.toDouble();
        update();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Input level"));
}

void MicrophoneLevelMeter::setLevel(double level)
{
    // An equal level returns early, so an ease already heading there is not restarted.
    if (level == level_)
        return;
    level_ = level;
    animation_->stop();
    // Starts from the level on screen, not the old target, so a change in mid-ease continues
    // without a jump.
    animation_->setStartValue(shownLevel_);
    animation_->setEndValue(level);
    animation_->start();
}

void MicrophoneLevelMeter::setActive(bool isActive)
{
    if (isActive == isActive_)
        return;
    isActive_ = isActive;
    update();
}

QColor MicrophoneLevelMeter::segmentColor(int index) const
{
    return segmentColor(index, level_);
}

QColor MicrophoneLevelMeter::segmentColor(int index, double level) const
{
    // NaN counts as silence; clamping alone would let it through to the integer conversion.
    const double clamped = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    // Rounds up, so any level above zero lights a segment: 0.5 of 15 segments gives 7.5, hence 8
    // lit, indices 0 to 7.
    const int lit = static_cast<int>(std::ceil(clamped * segmentCount_));
    if (!isActive_ || index >= lit) {
        QColor unlit = ZanCalmDesign::Palette::stroke();
        unlit.setAlphaF(unlit.alphaF() * 0.4f);
        return unlit;
    }
    const double ratio = static_cast<double>(index + 1) / segmentCount_;
    if (ratio <= yellowThreshold_)
        return systemColour(255, 59, 48, 0.8);
    if (ratio <= greenThreshold_)
        return systemColour(255, 204, 0, 0.85);
    return systemColour(52, 199, 89, 0.8);
}

QSize MicrophoneLevelMeter::sizeHint() const
{
    return {std::max(segmentCount_ * (segmentSpacing + 8), 1), segmentHeight};
}

void MicrophoneLevelMeter::paintEvent(QPaintEvent*)
{
    if (segmentCount_ == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gaps come off first: 10 segments in 127 pixels leave 127 - 27 = 100, so 10 each.
    const qreal width =
        (static_cast<qreal>(this->width()) - segmentSpacing * (segmentCount_ - 1)) / segmentCount_;
    const qreal top = (height() - segmentHeight) / 2.0;
    for (int index = 0; index < segmentCount_; ++index) {
        QPainterPath segment;
        segment.addRoundedRect(QRectF(index * (width + segmentSpacing), top, width, segmentHeight),
                               2, 2);
        painter.fillPath(segment, segmentColor(index, shownLevel_));
    }
}

} // namespace rezuror
