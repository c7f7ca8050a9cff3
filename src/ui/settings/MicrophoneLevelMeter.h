#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace rezuror {

// A row of segments showing an input level. A lit segment is coloured by where it sits in the
// row (red up to `yellowThreshold`, yellow up to `greenThreshold`, green beyond), not by the
// level itself; the row eases to a new level over 80 ms.
class MicrophoneLevelMeter : public QWidget {
    Q_OBJECT
public:
    MicrophoneLevelMeter(double level, bool isActive, int segmentCount, double yellowThreshold,
                         double greenThreshold, QWidget* parent = nullptr);

    double level() const { return level_; }
    bool isActive() const { return isActive_; }
    int segmentCount() const { return segmentCount_; }
    void setLevel(double level);
    void setActive(bool isActive);

    // The fill of the zero-based segment at the level set last.
    QColor segmentColor(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor segmentColor(int index, double level) const;

    double level_;
    bool isActive_;
    int segmentCount_;
    double yellowThreshold_;
    double greenThreshold_;
    double shownLevel_;
    QVariantAnimation* animation_;
};

} // namespace rezuror
