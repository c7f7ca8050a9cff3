#pragma once

#include <QColor>
#include <QWidget>

namespace rezuror {

// A decorative symbol of the meeting window drawn in one colour in a square of `size`
// pixels: two people with a sound wave (the meeting mode) or a pin (the notes). They are
// painted here rather than taken from the desktop's icon theme, which a bare session lacks.
class MeetingWindowGlyph final : public QWidget {
public:
    enum class Symbol { peopleWithWave, pin };

    MeetingWindowGlyph(Symbol symbol, int size, QColor colour, QWidget* parent = nullptr);

    Symbol symbol() const { return symbol_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol symbol_;
    int size_;
    QColor colour_;
};

} // namespace rezuror
