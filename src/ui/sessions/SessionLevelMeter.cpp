/*
 * Draws an input level as a row of bars, where the level decides both how many bars are lit and
 * how tall they all are. Two values are kept apart: the level as it was given, which sets the lit
 * count at once, and a drawn level between 0 and 1, which an animation moves towards it and which
 * sets the heights. A new level restarts the animation, and each of its steps stores the drawn
 * level and asks for a repaint.
 */
#include "ui/sessions/SessionLevelMeter.h"

#include "ui/sessions/SessionsLook.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace rezuror {

namespace {

constexpr double barWidth = 5;
constexpr double barSpacing = 3;
// The greatest value barHeight() can return, reached first by the bar at index 11 at full level: 7
// + 3 * 4 + 1 * (12 + 4 * 2) = 39. A change to that formula needs a change here, or bars are cut
// at the top.
constexpr int tallestBar = 39;

// Maps 1.7 to 1 and -0.2 to 0. NaN and both infinities give 0, so positive infinity reads as
// silence and not as full level. The check comes first because std::clamp would hand NaN through
// to the bar heights.
double clamped(double level)
{
    return std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
}

} // namespace

SessionLevelMeter::SessionLevelMeter(double level, int barCount, QWidget* parent)
    : QWidget(parent), level_(level), drawnLevel_(clamped(level)), barCount_(std::max(0, barCount))
{
    setAccessibleName(QStringLiteral("Input level"));
    // The bars stand in a frame 34 high; taller ones reach above it, so the widget keeps
    // room for the tallest.
    setFixedHeight(tallestBar);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(120);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        drawnLevel_ = value.toDouble();
        update();
    });
}

// The comparison uses the level as given. The new animation starts from the level now on screen,
// not from the last target, so a change that arrives halfway through does not make the bars jump.
void SessionLevelMeter::setLevel(double level)
{
    if (level == level_)
        return;
    level_ = level;
    animation_->stop();
    animation_->setStartValue(drawnLevel_);
    animation_->setEndValue(clamped(level));
    animation_->start();
}

// Rounds up, so that a small part of a bar lights it: with 16 bars a level of 0.5 gives 8, and
// 0.51 gives 8.16 and so 9. Silence still gives 1.
int SessionLevelMeter::activeBarCount(double level, int barCount)
{
    return std::max(1, static_cast<int>(std::ceil(clamped(level) * std::max(0, barCount))));
}

// The two remainders give neighbouring bars different heights in a pattern that repeats every 12
// bars. Bar 0 goes from 7 + 3 = 10 at silence to 10 + 12 = 22 at full level.
double SessionLevelMeter::barHeight(int index, double clampedLevel)
{
    return 7 + 3 * ((index % 4) + 1) + clampedLevel * (12 + 4 * (index % 3));
}

QSize SessionLevelMeter::sizeHint() const
{
    // There is one gap fewer than there are bars: 16 bars need 16 * 5 + 15 * 3 = 125. The check
    // for zero bars avoids a negative width.
    const int width = barCount_ > 0 ? static_cast<int>(barCount_ * barWidth + (barCount_ - 1) * barSpacing) : 0;
    return {width, tallestBar};
}

void SessionLevelMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int lit = activeBarCount(level_, barCount_);
    const double bottom = height();
    for (int index = 0; index < barCount_; ++index) {
        const double h = barHeight(index, drawnLevel_);
        // The y axis points down, so a bar that stands on the bottom edge starts at the bottom
        // minus its height.
        const QRectF bar(index * (barWidth + barSpacing), bottom - h, barWidth, h);
        painter.setBrush(index < lit ? SessionsLook::accentBlue()
                                     : SessionsLook::withOpacity(SessionsLook::stroke(), 0.6));
        painter.drawRoundedRect(bar, barWidth / 2, barWidth / 2);
    }
}

} // namespace rezuror
