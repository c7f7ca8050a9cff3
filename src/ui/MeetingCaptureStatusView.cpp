/*
 * Draws the state of the two capture sources as tinted chips. A new summary is stored and split
 * between the chips; each chip looks up the colour and word for its source's state, writes them
 * into its child widgets and keeps the colour for its own painting. The constructor goes through
 * the same path, so the chips have a colour before they are first painted.
 */
#include "ui/MeetingCaptureStatusView.h"

#include "ui/MeetingWindowPalette.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace rezuror {

namespace {

QFont boldSystemFont(int pixelSize)
{
    QFont font;
    font.setPointSizeF(ZanCalmType::points(pixelSize));
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

// One chip: a capsule drawn behind a row of icon, title and state word.
class MeetingCaptureStatusView::SourceChip final : public QWidget {
public:
    // Both icons are created up front and show() hides one of them. A hidden widget takes no room
    // in the row, so the chip can change source without being rebuilt.
    explicit SourceChip(QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(13, 8, 13, 8);
        row->setSpacing(6);
        row->setAlignment(Qt::AlignVCenter);
        micIcon_ =
            new ZanIcon(ZanIconName::mic, 11, QStringLiteral("audio-input-microphone"), true, this);
        videoIcon_ =
            new ZanIcon(ZanIconName::video, 11, QStringLiteral("camera-video"), true, this);
        title_ = new QLabel(this);
        title_->setFont(boldSystemFont(14));
        QPalette titlePalette = title_->palette();
        titlePalette.setColor(QPalette::WindowText, MeetingWindowPalette::textPrimary());
        title_->setPalette(titlePalette);
        state_ = new QLabel(this);
        state_->setFont(boldSystemFont(14));
        row->addWidget(micIcon_);
        row->addWidget(videoIcon_);
        row->addWidget(title_);
        row->addWidget(state_);
    }

    // Takes a summary and so hides QWidget::show() for calls made through a SourceChip; it fills
    // the chip and does not change the chip's own visibility.
    void show(const MeetingCaptureSourceSummary& source)
    {
        color_ = stateColor(source.state);
        // The icon follows the title, not the chip's position: exactly "Mic" gets the microphone,
        // and any other title, an empty one included, gets the camera.
        const bool isMicrophone = source.title == QStringLiteral("Mic");
        micIcon_->setVisible(isMicrophone);
        videoIcon_->setVisible(!isMicrophone);
        for (QWidget* tinted : {static_cast<QWidget*>(micIcon_), static_cast<QWidget*>(videoIcon_),
                                static_cast<QWidget*>(state_)}) {
            QPalette palette = tinted->palette();
            palette.setColor(QPalette::WindowText, color_);
            tinted->setPalette(palette);
        }
        title_->setText(source.title);
        state_->setText(stateWord(source.state));
        setAccessibleName(source.title + QStringLiteral(": ") + stateWord(source.state));
        // The capsule is painted from color_, a plain member, so a repaint has to be asked for.
        update();
    }

    QLabel* title_ = nullptr;
    QLabel* state_ = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the 1 px outline inside the widget, where it would otherwise
        // be clipped. A 100 by 34 chip gives a 99 by 33 capsule with a radius of 16.5.
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = capsule.height() / 2;
        QColor fill = color_;
        fill.setAlphaF(0.1f);
        QColor stroke = color_;
        stroke.setAlphaF(0.35f);
        painter.setPen(QPen(stroke, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(capsule, radius, radius);
    }

private:
    ZanIcon* micIcon_ = nullptr;
    ZanIcon* videoIcon_ = nullptr;
    QColor color_;
};

MeetingCaptureStatusView::MeetingCaptureStatusView(MeetingCaptureStatusSummary summary,
                                                   QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignVCenter);
    microphoneChip_ = new SourceChip(this);
    systemChip_ = new SourceChip(this);
    row->addWidget(microphoneChip_);
    row->addWidget(systemChip_);
    setSummary(summary);
}

void MeetingCaptureStatusView::setSummary(const MeetingCaptureStatusSummary& summary)
{
    summary_ = summary;
    microphoneChip_->show(summary.microphone);
    systemChip_->show(summary.system);
}

QString MeetingCaptureStatusView::stateWord(MeetingCaptureSourceState state)
{
    switch (state) {
    case MeetingCaptureSourceState::disabled:
        return QStringLiteral("Off");
    case MeetingCaptureSourceState::waiting:
        return QStringLiteral("Waiting");
    // Leaves the switch for the final return, which gives the function a result on every path;
    // with no default label, compilers can warn about a state that is not handled.
    case MeetingCaptureSourceState::receiving:
        break;
    }
    return QStringLiteral("Capturing");
}

QColor MeetingCaptureStatusView::stateColor(MeetingCaptureSourceState state)
{
    // The desktop palette's standard gray, orange and green.
    switch (state) {
    case MeetingCaptureSourceState::disabled:
        return QColor(142, 142, 147);
    case MeetingCaptureSourceState::waiting:
        return QColor(255, 149, 0);
    case MeetingCaptureSourceState::receiving:
        break;
    }
    return QColor(52, 199, 89);
}

} // namespace rezuror
