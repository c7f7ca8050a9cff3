#pragma once

#include <QWidget>

namespace rezuror {

// The background of the main window's views: a gradient through canvas, canvasDeep and
// canvasLift from the top-left to the bottom-right corner.
class ZanCalmCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ZanCalmCanvas(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace rezuror
