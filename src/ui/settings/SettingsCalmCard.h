#pragma once

#include <QWidget>

class QVBoxLayout;

namespace rezuror {

// The rounded white card a settings pane groups its rows in: radius 18, a soft shadow
// (blur 14, 8 down) under the shape and a thin stroke over it. The content sits `padding`
// from every edge; the card takes the whole width it is offered.
class SettingsCalmCard : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCalmCard(qreal padding, QWidget* parent = nullptr);

    qreal padding() const { return padding_; }
    // Where the caller puts the card's rows.
    QVBoxLayout* contentLayout() const { return content_; }

    static constexpr qreal cornerRadius = 18.0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal padding_;
    QVBoxLayout* content_;
};

} // namespace rezuror
