#pragma once

#include <QColor>
#include <QWidget>

namespace rezuror {

// A row of level bars: the first ones lit up to the level, each a capsule whose height
// follows its position and the level. The row is one accessible element, "Microphone
// level", whose value is the level as a percentage.
class OverlayWaveformBarsView : public QWidget {
    Q_OBJECT
public:
    enum class Metrics {
        overlay, // 2 wide, 1.5 apart: the mini and classic windows
        menu,    // 4 wide, 3 apart: the tray menu's block
    };

    OverlayWaveformBarsView(int barCount, QColor activeColor, QColor inactiveColor,
                            Metrics metrics = Metrics::overlay, QWidget* parent = nullptr);

    void setLevel(double level);
    double level() const { return level_; }
    int barCount() const { return barCount_; }
    QColor barColor(int bar) const;
    double barHeight(int bar) const;
    // What assistive technologies read: "42%".
    QString accessibleValueText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int barCount_;
    QColor activeColor_;
    QColor inactiveColor_;
    Metrics metrics_;
    double level_ = 0;
};

} // namespace rezuror
