#pragma once

#include <QWidget>

namespace rezuror {

// A flat list surface: the card colour in a rounded rectangle of radius 18 behind the view and
// that rectangle's hairline outline; no clip and no padding.
class HomeFlatListSurface final : public QWidget {
    Q_OBJECT
public:
    explicit HomeFlatListSurface(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_;
};

// `content` on a flat list surface; the surface owns it.
HomeFlatListSurface* homeFlatListSurface(QWidget* content);

} // namespace rezuror
