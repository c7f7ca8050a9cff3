#include "ui/sessions/LiveSessionTranscriptPreview.h"

#include "ui/kit/WidgetRetirement.h"
#include "ui/recording/RecordingWindowMotion.h"
#include "ui/sessions/SessionsLook.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace rezuror {

namespace {

std::vector<QUuid> idsOf(const std::vector<TranscriptSegment>& segments)
{
    std::vector<QUuid> ids;
    ids.reserve(segments.size());
    for (const TranscriptSegment& segment : segments)
        ids.push_back(segment.id);
    return ids;
}

} // namespace

LiveSessionTranscriptPreview::LiveSessionTranscriptPreview(std::vector<TranscriptSegment> segments,
                                                           bool followsLatest, int jumpToken, QWidget* parent)
    : QScrollArea(parent), segments_(std::move(segments)), followsLatest_(followsLatest), jumpToken_(jumpToken),
      reduceMotion_(RecordingWindowMotion::reduceMotion())
{
    setAccessibleName(QStringLiteral("Live transcript preview"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(this);
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(4, 0, 4, 0);
    rows_->setSpacing(4);
    rows_->setAlignment(Qt::AlignTop);
    setWidget(content);
    SessionsLook::showBackdropThrough(this);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(120);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    rebuildRows();
}

// The rows stay and take the new texts: a screen reader reading one keeps it. Rows are made
// only for segments that arrived and go, after the event, only when segments left.
void LiveSessionTranscriptPreview::rebuildRows()
{
    const int wanted = static_cast<int>(segments_.size());
    for (int index = 0; index < wanted; ++index) {
        const QString& text = segments_[std::size_t(index)].text;
        QLabel* row =
            index < rows_->count() ? qobject_cast<QLabel*>(rows_->itemAt(index)->widget()) : nullptr;
        if (!row) {
            row = SessionsLook::label(text, 11, QFont::Normal, SessionsLook::textSecondary(), widget());
            row->setWordWrap(true);
            rows_->addWidget(row);
            row->show();
        }
        row->setText(text);
        row->setAccessibleName(text);
    }
    while (rows_->count() > wanted)
        retireWidget(rows_->itemAt(rows_->count() - 1)->widget());
}

void LiveSessionTranscriptPreview::setSegments(const std::vector<TranscriptSegment>& segments)
{
    // The live status republishes the same rows five times a second.
    if (segments == segments_)
        return;
    const bool idsChanged = idsOf(segments) != idsOf(segments_);
    segments_ = segments;
    // Emptied, it shows again as a new preview does: scrolled to its last row.
    if (segments_.empty())
        hasAppeared_ = false;
    rebuildRows();
    // A new text under the same ids does not scroll.
    if (idsChanged && followsLatest_)
        scrollToLatest();
}

void LiveSessionTranscriptPreview::setFollowsLatest(bool follows)
{
    if (follows == followsLatest_)
        return;
    followsLatest_ = follows;
    if (follows)
        scrollToLatest();
}

void LiveSessionTranscriptPreview::setJumpToken(int token)
{
    if (token == jumpToken_)
        return;
    jumpToken_ = token;
    scrollToLatest();
}

void LiveSessionTranscriptPreview::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (hasAppeared_)
        return;
    hasAppeared_ = true;
    scrollToLatest();
}

void LiveSessionTranscriptPreview::scrollToLatest()
{
    if (segments_.empty())
        return;
    // The rows just added are laid out at the viewport's width first, so that the range
    // covers the last one (the scroll area would only do so on its next layout pass).
    QWidget* content = widget();
    QLayout* layout = content->layout();
    layout->invalidate();
    const int width = viewport()->width();
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    content->resize(width, std::max(height, viewport()->height()));
    layout->activate();
    QScrollBar* bar = verticalScrollBar();
    const int maximum = std::max(0, content->height() - viewport()->height());
    bar->setRange(0, maximum);
    const QWidget* last = rows_->itemAt(rows_->count() - 1)->widget();
    scrollTarget_ = std::clamp(last->geometry().bottom() + 1 - viewport()->height(), 0, maximum);
    animation_->stop();
    if (reduceMotion_ || !isVisible()) {
        bar->setValue(scrollTarget_);
        return;
    }
    animation_->setStartValue(bar->value());
    animation_->setEndValue(scrollTarget_);
    animation_->start();
}

} // namespace rezuror
