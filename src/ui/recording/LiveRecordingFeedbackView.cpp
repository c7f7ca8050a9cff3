#include "ui/recording/LiveRecordingFeedbackView.h"

#include "ui/kit/ZanIcon.h"
#include "ui/recording/OverlayWaveformBarsView.h"
#include "ui/recording/RecordingWindowColors.h"
#include "ui/recording/RecordingWindowFonts.h"
#include "ui/recording/RecordingWindowTextRules.h"
#include "ui/recording/RecordingWindowWidgets.h"

#include <QBoxLayout>
#include <QLabel>

namespace rezuror {

namespace Colors = RecordingWindowColors;
namespace W = RecordingWindowWidgets;

LiveRecordingFeedbackView::LiveRecordingFeedbackView(const RecordingLiveFeedbackState& feedback,
                                                     int barCount, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    // The menu's own item inset on the sides, 4 above and below.
    column->setContentsMargins(12, 4, 12, 4);
    column->setSpacing(6);
    auto* clockRow = new QHBoxLayout;
    clockRow->setSpacing(6);
    clockRow->addWidget(W::icon(ZanIconName::waveform, 14, QStringLiteral("audio-input-microphone"),
                                Colors::systemRed()));
    // Monospaced digits, so that the clock does not jitter as it counts.
    const QFont clockFont = RecordingWindowFonts::monospaced(12, QFont::Medium);
    clock_ = W::label(QString(), clockFont, palette().color(QPalette::WindowText));
    clockRow->addWidget(clock_);
    clockRow->addStretch(1);
    column->addLayout(clockRow);
    bars_ = new OverlayWaveformBarsView(barCount, Colors::systemAccent(),
                                        Colors::rgb(0.235, 0.235, 0.263, 0.18),
                                        OverlayWaveformBarsView::Metrics::menu);
    // The row is 34 high; the tallest bars at full level stand higher, so the widget
    // leaves them room.
    bars_->setFixedSize(bars_->sizeHint().width(), 42);
    column->addWidget(bars_, 0, Qt::AlignLeft);
    setFeedback(feedback);
}

void LiveRecordingFeedbackView::setFeedback(const RecordingLiveFeedbackState& feedback)
{
    clock_->setText(LiveRecordingFeedbackPresentation::clockText(feedback));
    bars_->setLevel(feedback.level);
}

QString LiveRecordingFeedbackView::clockText() const
{
    return clock_->text();
}

} // namespace rezuror
