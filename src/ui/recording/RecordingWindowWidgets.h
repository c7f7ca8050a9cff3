#pragma once

#include "app/ZanIconName.h"
#include "ui/recording/SurfacePixmap.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace rezuror {

class ZanIcon;

// Small drawing pieces the recording window views are made of.
namespace RecordingWindowWidgets {

QLabel* label(const QString& text, const QFont& font, const QColor& colour,
              QWidget* parent = nullptr);
void setLabel(QLabel* label, const QString& text, const QColor& colour);
// A decorative design-kit icon in a colour.
ZanIcon* icon(ZanIconName name, int size, const QString& fallback, const QColor& colour,
              QWidget* parent = nullptr);
void setIconColour(QWidget* icon, const QColor& colour);
// Gives a scroll area, its viewport and its content the window's own fill, so that no
// desktop-theme grey shows through.
void paintScrollAreaWith(QScrollArea* area, const QColor& fill);
// A title in ink over a red recording dot and the elapsed-time label, which comes back
// through `clock`; `spacing` parts the dot from the clock.
QVBoxLayout* titleOverClock(const QString& title, const QFont& titleFont, int dotDiameter,
                            int spacing, const QFont& clockFont, QLabel** clock);

} // namespace RecordingWindowWidgets

// A rounded rectangle (or a capsule, with a radius of -1) filled and stroked behind its
// children.
class RoundedSurface : public QWidget {
public:
    RoundedSurface(double radius, QColor fill, QColor stroke, double strokeWidth,
                   QWidget* parent = nullptr);
    void setColours(QColor fill, QColor stroke);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    QColor fill_;
    QColor stroke_;
    double strokeWidth_;
    SurfacePixmap surface_;
};

// A filled circle with an optional soft glow of its own colour.
class Dot : public QWidget {
public:
    Dot(int diameter, QColor colour, QWidget* parent = nullptr);
    void setColour(QColor colour);
    void setGlow(double radius, double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int diameter_;
    QColor colour_;
    double glowRadius_ = 0;
    double glowOpacity_ = 0;
};

// The round red close button of the recording windows: a circle with an x, clickable only
// inside the circle.
class CloseCircleButton : public QAbstractButton {
public:
    CloseCircleButton(int frame, int circle, int iconSize, const QString& accessibleName,
                      QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    int frame_;
    int circle_;
};

// A plain button drawn as text on a rounded surface; the label is its accessible name.
class PlainCapsuleButton : public QAbstractButton {
public:
    struct Look {
        QFont font;
        QColor text;
        QColor fill;
        QColor stroke;
        double strokeWidth = 0;
        double radius = -1; // a capsule
        int horizontalPadding = 14;
        int height = 0; // 0: the font's height plus 7 above and below

        bool operator==(const Look&) const = default;
    };
    PlainCapsuleButton(const QString& title, Look look, QWidget* parent = nullptr);
    void setTitle(const QString& title, Look look);
    void setLeadingIcon(ZanIconName name, int size, const QString& fallback);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
    std::optional<ZanIconName> icon_;
    int iconSize_ = 0;
    QString iconFallback_;
};

// A small turning arc for "still working".
class Spinner : public QWidget {
public:
    Spinner(int diameter, QColor colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
    QColor colour_;
    int angle_ = 0;
    int timer_ = 0;
};

} // namespace rezuror
