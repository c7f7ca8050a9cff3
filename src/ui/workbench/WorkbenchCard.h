#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace rezuror {

// The card's treatment: `highlighted` carries the colour of its leading accent strip;
// `default` and `metric` look the same.
struct CardStyle {
    enum class Kind { highlighted, standard, metric };
    Kind kind = Kind::standard;
    QColor accent; // highlighted only

    static CardStyle highlighted(const QColor& accent) { return {Kind::highlighted, accent}; }
    static CardStyle standard() { return {Kind::standard, {}}; }
    static CardStyle metric() { return {Kind::metric, {}}; }
};

// Any view drawn as a card: a white rounded rectangle (radius 18) behind it, the accent strip
// of a highlighted card along its leading edge and the outline over it (accent blue when
// emphasized, the hairline stroke otherwise), the whole clipped to the rounded shape so
// nothing shows outside the outline. It adds no padding.
class CardModifier final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 18;

    CardModifier(QWidget* content, CardStyle style, bool emphasized, QWidget* parent = nullptr);

    const CardStyle& style() const { return style_; }
    bool emphasized() const { return emphasized_; }
    QWidget* content() const { return content_; }
    // The outline's colour and width.
    QColor strokeColor() const;
    qreal strokeWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Overlay;

    QWidget* content_;
    CardStyle style_;
    bool emphasized_;
    Overlay* overlay_ = nullptr;
};

// `content` decorated as a card; the card owns it.
CardModifier* card(QWidget* content, CardStyle style, bool emphasized);

} // namespace rezuror
