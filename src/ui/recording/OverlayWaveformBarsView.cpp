/*
 * Draws a row of capsule bars for a level and reports the same level to assistive technologies.
 * setLevel stores the value and asks for a repaint; paintEvent then takes each bar's colour and
 * height through RecordingLevelBars. setLevel also sends a value change event when the text of the
 * level has changed, while LevelBarsAccessible answers queries straight from the widget's current
 * level. The first row built installs the factory that creates that interface.
 */
#include "ui/recording/OverlayWaveformBarsView.h"

#include "ui/recording/RecordingLevelBars.h"
#include "ui/recording/RecordingWindowTextRules.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>

#include <cmath>

namespace rezuror {

namespace {

class LevelBarsAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit LevelBarsAccessible(OverlayWaveformBarsView* view)
        : QAccessibleWidget(view, QAccessible::Indicator)
    {
    }
    OverlayWaveformBarsView* bars() const
    {
        return static_cast<OverlayWaveformBarsView*>(widget());
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast to the value interface comes before the conversion to void*, because an object
        // with two base classes can have a different address for each.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return QStringLiteral("Microphone level");
        if (kind == QAccessible::Value || kind == QAccessible::Description)
            return bars()->accessibleValueText();
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 0; }

    QVariant currentValue() const override
    {
        // llround has no defined result for NaN and clamp does not remove it, so a level that is
        // not finite counts as 0. A level of 0.424 gives 42.
        const double level = std::isfinite(bars()->level()) ? bars()->level() : 0;
        return static_cast<double>(std::llround(std::clamp(level, 0.0, 1.0) * 100));
    }
    // The row only displays the level, so a request to set it is ignored.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }
};

QAccessibleInterface* levelBarsFactory(const QString& className, QObject* object)
{
    // The name includes the namespace, so renaming or moving the class means changing it here too.
    // A null result leaves the object to other factories.
    if (className == QLatin1String("rezuror::OverlayWaveformBarsView") && object &&
        object->isWidgetType())
        return new LevelBarsAccessible(static_cast<OverlayWaveformBarsView*>(object));
    return nullptr;
}

double barWidth(OverlayWaveformBarsView::Metrics metrics)
{
    return metrics == OverlayWaveformBarsView::Metrics::menu ? 4 : 2;
}

double barSpacing(OverlayWaveformBarsView::Metrics metrics)
{
    return metrics == OverlayWaveformBarsView::Metrics::menu ? 3 : 1.5;
}

} // namespace

OverlayWaveformBarsView::OverlayWaveformBarsView(int barCount, QColor activeColor,
                                                 QColor inactiveColor, Metrics metrics,
                                                 QWidget* parent)
    : QWidget(parent), barCount_(std::max(0, barCount)), activeColor_(activeColor),
      inactiveColor_(inactiveColor), metrics_(metrics)
{
    // A function-local static runs its initialiser once, so later rows do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(levelBarsFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Microphone level"));
}

void OverlayWaveformBarsView::setLevel(double level)
{
    if (level == level_)
        return;
    // Stored before accessibleValueText is called, since that reads level_.
    level_ = level;
    update();
    // Screen readers hear of whole percentages only: the level moves with every buffer the
    // microphone hands over, and each event is a message on the accessibility bus.
    const QString value = accessibleValueText();
    // The accessible description doubles as the record of what was last announced.
    if (value == accessibleDescription())
        return;
    setAccessibleDescription(value);
    QAccessibleValueChangeEvent event(
        this, QVariant(static_cast<double>(
                  std::llround(std::clamp(std::isfinite(level) ? level : 0.0, 0.0, 1.0) * 100))));
    QAccessible::updateAccessibility(&event);
}

QColor OverlayWaveformBarsView::barColor(int bar) const
{
    return RecordingLevelBars::isActive(bar, level_, barCount_) ? activeColor_ : inactiveColor_;
}

double OverlayWaveformBarsView::barHeight(int bar) const
{
    return metrics_ == Metrics::menu ? RecordingLevelBars::menuBarHeight(bar, level_)
                                     : RecordingLevelBars::overlayBarHeight(bar, level_);
}

QString OverlayWaveformBarsView::accessibleValueText() const
{
    return LiveRecordingFeedbackPresentation::accessibilityValue(level_);
}

QSize OverlayWaveformBarsView::sizeHint() const
{
    // There is one gap fewer than bars, and the max keeps a count of 0 from adding a negative one.
    // Twelve overlay bars need 12 × 2 + 11 × 1.5 = 40.5, rounded up to 41.
    const double width =
        barCount_ * barWidth(metrics_) + std::max(0, barCount_ - 1) * barSpacing(metrics_);
    return {static_cast<int>(std::ceil(width)), metrics_ == Metrics::menu ? 34 : 18};
}

void OverlayWaveformBarsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double width = barWidth(metrics_);
    const double spacing = barSpacing(metrics_);
    const double total = barCount_ * width + std::max(0, barCount_ - 1) * spacing;
    // Centres the row in the actual width: 40.5 in a widget 52 wide starts at 5.75.
    double x = (this->width() - total) / 2;
    for (int bar = 0; bar < barCount_; ++bar) {
        // A negative height becomes 0, and so does NaN, because max returns its first argument
        // when the comparison is false.
        const double h = std::max(0.0, barHeight(bar));
        // The menu's row stands on its bottom edge; the overlay bars are centred and may
        // reach past the frame.
        const double y = metrics_ == Metrics::menu ? height() - h : (height() - h) / 2;
        painter.setBrush(barColor(bar));
        painter.drawRoundedRect(QRectF(x, y, width, h), width / 2, width / 2);
        x += width + spacing;
    }
}

} // namespace rezuror
