/*
 * Paints a near-black notch and fills it with child widgets chosen by the current look. setState
 * stores the new state and calls rebuild, which makes a fresh child tree only when the look or the
 * presence of live text differs from what is shown, and otherwise goes straight to refill. refill
 * writes the changing values into whichever of clock_, live_, words_ and bars_ the current tree
 * has, then renews the shown texts and the accessible name. The black shape is drawn by the outer
 * widget's paintEvent and lies behind the transparent notch child.
 */
#include "ui/recording/MiniRecordingWindowView.h"

#include "ui/kit/ZanIcon.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/recording/OverlayWaveformBarsView.h"
#include "ui/recording/RecordingWindowColors.h"
#include "ui/recording/RecordingWindowFonts.h"
#include "ui/recording/RecordingWindowWidgets.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace rezuror {

namespace Colors = RecordingWindowColors;
namespace W = RecordingWindowWidgets;
using Fonts = RecordingWindowFonts;
using Look = MiniRecordingWindowPresentation::Look;

namespace {

QColor shell()
{
    return Colors::rgb(0.012, 0.012, 0.015);
}
QColor accent(double opacity)
{
    return Colors::rgb(0.541, 0.498, 0.878, opacity);
}
QColor clay(double opacity = 1)
{
    return Colors::rgb(0.769, 0.478, 0.333, opacity);
}
QColor white(double opacity)
{
    return Colors::rgb(1, 1, 1, opacity);
}

// The lens-like dot every notch carries.
class CameraDot : public QWidget {
public:
    CameraDot() { setFixedSize(12, 12); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(white(0.06), 1));
        painter.setBrush(white(0.03));
        painter.drawEllipse(QRectF(1, 1, 10, 10));
    }
};

// A row of fixed bars.
class StaticBars : public QWidget {
public:
    explicit StaticBars(std::vector<double> heights) : heights_(std::move(heights))
    {
        // Each bar is 3 wide with a gap of 3, so five bars take 5 × 3 + 5 × 3 - 3 = 27 pixels. The
        // max keeps the unsigned sum from wrapping below zero for an empty list, which gives width
        // 0.
        setFixedSize(static_cast<int>(heights_.size() * 3 +
                                      std::max<std::size_t>(heights_.size(), 1) * 3 - 3),
                     18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        double x = 0;
        for (double h : heights_) {
            QPainterPath bar;
            bar.addRoundedRect(QRectF(x, (height() - h) / 2, 3, h), 1.5, 1.5);
            painter.fillPath(bar, white(0.4));
            x += 6;
        }
    }

private:
    std::vector<double> heights_;
};

// The fixed measures of one look: the outer size, the left and right inset of its row, and whether
// paintEvent draws the strip along the bottom edge.
struct NotchLook {
    QSize size;
    int padding;
    bool ring;
};

NotchLook notchLook(Look look)
{
    switch (look) {
    case Look::ready:
        return {{220, 40}, 26, false};
    case Look::recording:
        return {{372, 38}, 20, true};
    case Look::pasted:
        return {{312, 38}, 24, false};
    // Leaves the switch for the shared return below, which also gives a result for a value outside
    // the enum.
    case Look::transcribing:
        break;
    }
    return {{292, 38}, 24, false};
}

// The notch's outline: square top corners, bottom corners rounded 19.
QPainterPath notchPath(const QRectF& rect)
{
    // The cap at half the height keeps the curves within the lower half: at 38 high both limits
    // give 19, while a rect 20 high would get 10.
    const double r = std::min(19.0, rect.height() / 2);
    QPainterPath path;
    path.moveTo(rect.topLeft());
    path.lineTo(rect.topRight());
    path.lineTo(rect.right(), rect.bottom() - r);
    path.quadTo(rect.bottomRight(), QPointF(rect.right() - r, rect.bottom()));
    path.lineTo(rect.left() + r, rect.bottom());
    path.quadTo(rect.bottomLeft(), QPointF(rect.left(), rect.bottom() - r));
    path.closeSubpath();
    return path;
}

} // namespace

MiniRecordingWindowView::MiniRecordingWindowView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    rebuild();
}

void MiniRecordingWindowView::setState(const State& state)
{
    state_ = state;
    rebuild();
}

Look MiniRecordingWindowView::look() const
{
    return MiniRecordingWindowPresentation::look(state_.phase, state_.content);
}

QSize MiniRecordingWindowView::notchSize() const
{
    return notchLook(look()).size;
}

QStringList MiniRecordingWindowView::shownTexts() const
{
    return shownTexts_;
}

void MiniRecordingWindowView::rebuild()
{
    const auto peek = MiniRecordingWindowPresentation::livePeekText(state_.content);
    // The shape decides which child widgets exist. Values such as the clock's time or the level
    // are not part of it, so a change in them keeps the tree.
    const std::pair shape{look(), peek.has_value()};
    if (notch_ && shownShape_ == shape) {
        refill(peek);
        return;
    }
    shownShape_ = shape;
    // The notch of the old look goes once this event is over: a screen reader may be reading
    // its texts.
    retireWidget(notch_);
    // These point into the retired tree, and refill takes a pointer that is not null to mean that
    // the current look has that element. Left uncleared, they would be written to after their
    // widgets are gone.
    clock_ = live_ = words_ = nullptr;
    bars_ = nullptr;
    texts_.clear();
    const NotchLook notchShape = notchLook(look());
    notch_ = new QWidget(this);
    notch_->setAttribute(Qt::WA_TranslucentBackground);
    notch_->setFixedSize(notchShape.size);
    auto* row = new QHBoxLayout(notch_);
    row->setContentsMargins(notchShape.padding, look() == Look::ready ? 2 : 0, notchShape.padding,
                            0);
    row->setSpacing(look() == Look::ready ? 6 : 10);
    // Registers each label as it is made, so the order of the calls below is the order of
    // shownTexts and of the accessible name.
    auto text = [&](const QString& value, const QFont& font, const QColor& colour) {
        QLabel* label = W::label(value, font, colour);
        texts_ << label;
        return label;
    };
    switch (look()) {
    case Look::ready:
        row->addWidget(text(QStringLiteral("Shortcut to talk"), Fonts::system(13, QFont::DemiBold),
                            white(0.42)));
        row->addStretch(1);
        row->addWidget(new CameraDot);
        row->addStretch(1);
        row->addWidget(new Dot(7, accent(0.85)));
        break;
    case Look::recording: {
        auto* group = new QHBoxLayout;
        group->setSpacing(6);
        group->addWidget(new Dot(7, Colors::rgb(1, 0.42, 0.42)));
        clock_ = text(QString(), Fonts::monospaced(13, QFont::Bold), Qt::white);
        clock_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        group->addWidget(clock_);
        row->addLayout(group);
        // Live text and level bars exclude each other: bars_ stays null while there is live text,
        // and live_ stays null without it. The flag in the shape brings rebuild back here when
        // that choice flips.
        if (peek) {
            live_ = text(QString(), Fonts::system(13, QFont::Medium), white(0.72));
            // The same 96 pixels that refill elides to. The two have to change together, or the
            // text is cut off or shortened too early.
            live_->setFixedWidth(96);
            row->addWidget(live_);
            row->addStretch(1);
        } else {
            row->addStretch(1);
            row->addWidget(new CameraDot);
            row->addStretch(1);
            bars_ = new OverlayWaveformBarsView(12, clay(0.95), clay(0.28));
            bars_->setFixedSize(52, 30);
            row->addWidget(bars_);
        }
        break;
    }
    case Look::pasted: {
        auto* check = new Dot(22, Colors::rgb(0.19, 0.43, 0.34));
        // Not added to the row: the icon is set by hand within the 22 pixel dot, where (22 - 11) /
        // 2 = 5.5 is cut to 5.
        W::icon(ZanIconName::check, 11, QStringLiteral("object-select"),
                Colors::rgb(0.37, 0.83, 0.64), check)
            ->move(5, 5);
        row->addWidget(check);
        row->addWidget(
            text(QStringLiteral("Pasted"), Fonts::system(11, QFont::DemiBold), Qt::white));
        words_ = text(QString(), Fonts::monospaced(10, QFont::Medium), white(0.6));
        row->addWidget(words_);
        row->addStretch(1);
        row->addWidget(new CameraDot);
        break;
    }
    case Look::transcribing: {
        auto* spinner = new Spinner(24, clay());
        W::icon(ZanIconName::sparkle, 10, QStringLiteral("starred"), white(0.86), spinner)
            ->move(7, 7);
        row->addWidget(spinner);
        row->addWidget(
            text(QStringLiteral("Transcribing"), Fonts::system(11, QFont::DemiBold), white(0.85)));
        row->addStretch(1);
        row->addWidget(new CameraDot);
        row->addWidget(new StaticBars({4, 4, 4, 4, 4}));
        break;
    }
    }
    // A first place at the top edge; paintEvent sets it again from the size the widget has by
    // then.
    notch_->move((width() - notchShape.size.width()) / 2, 0);
    // A child added to a parent that is already visible stays hidden until it is shown.
    notch_->show();
    refill(peek);
}

void MiniRecordingWindowView::refill(const std::optional<QString>& peek)
{
    if (clock_)
        clock_->setText(state_.feedback.elapsedDisplayString());
    if (live_ && peek)
        live_->setText(live_->fontMetrics().elidedText(*peek, Qt::ElideRight, 96));
    // A quieter level is raised to the floor before the bars get it; one above the floor passes
    // unchanged.
    if (bars_)
        bars_->setLevel(
            std::max(state_.feedback.level, MiniRecordingWindowPresentation::recordingLevelFloor));
    if (words_)
        words_->setText(MiniRecordingWindowPresentation::wordCountText(
            MiniRecordingWindowPresentation::wordCount(peek.value_or(QString()))));
    // Read back from the labels once they are filled, so live text appears here in its elided
    // form.
    shownTexts_.clear();
    for (const QLabel* label : std::as_const(texts_))
        shownTexts_ << label->text();
    setAccessibleName(shownTexts_.join(QLatin1Char(' ')));
    update();
}

void MiniRecordingWindowView::paintEvent(QPaintEvent*)
{
    if (!notch_)
        return;
    // The place is worked out at each paint, so the notch follows a resize without a resize
    // handler. A notch 372 wide in a view 380 wide sits at x = 4.
    notch_->move((width() - notch_->width()) / 2, (height() - notch_->height()) / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Converted to QRectF before its edges are taken: bottom() is then y + height, whereas
    // QRect::bottom() is one less.
    const QRectF area = QRectF(notch_->geometry());
    const QPainterPath path = notchPath(area);
    painter.fillPath(path, shell());
    if (notchLook(look()).ring) {
        painter.save();
        // The strip spans the notch's full width, and the clip trims its ends to the rounded
        // corners.
        painter.setClipPath(path);
        painter.fillRect(QRectF(area.left(), area.bottom() - 2, area.width(), 2), clay(0.86));
        painter.restore();
    }
}

} // namespace rezuror
