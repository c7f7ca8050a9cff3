#pragma once

#include <QWidget>

class QVariantAnimation;

namespace rezuror {

// The live input level of a recording session as a row of bars, bottom-aligned in a frame
// 34 high: at least one bar is lit, also at silence; a new level eases in over 0.12 s.
class SessionLevelMeter final : public QWidget {
    Q_OBJECT
public:
    explicit SessionLevelMeter(double level = 0, int barCount = 16, QWidget* parent = nullptr);

    double level() const { return level_; }
    void setLevel(double level);
    int barCount() const { return barCount_; }
    int activeBarCount() const { return activeBarCount(level_, barCount_); }
    static int activeBarCount(double level, int barCount);
    // Height of bar `index` at a level already clamped to 0…1.
    static double barHeight(int index, double clampedLevel);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double level_ = 0;
    double drawnLevel_ = 0;
    int barCount_ = 16;
    QVariantAnimation* animation_ = nullptr;
};

} // namespace rezuror
