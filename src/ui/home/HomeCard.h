#pragma once

#include <QFrame>

namespace rezuror {

// The surfaces of the Home panel: the flat list (white, radius 18, a thin outline), the same
// lifted by a soft shadow, and the plain card the presets sit on.
class HomeCard : public QFrame {
    Q_OBJECT

public:
    enum class Look { flatList, homeCard, presetCard };
    explicit HomeCard(Look look, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};

} // namespace rezuror
