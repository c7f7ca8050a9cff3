/*
 * Keeps a scrolling list of transcript rows in step with the segments the session supplies.
 * render() pulls the segments, gets a summary of them for the chosen filter, updates the count,
 * the empty-state texts and the rows from it, and scrolls when the newest shown segment has
 * changed while following is on. Rows are found by segment id, so a segment that stays shown keeps
 * its widget. A scroll to the newest row is stored as a pending request and applied again for a
 * short while, since wrapped rows may get their final height only after further layout. The
 * helpers at the end turn offsets and speaker ids into display text.
 */
#include "ui/MeetingTranscriptPane.h"

#include "sessions/SpeakerLabels.h"

#include "ui/MeetingWindowPalette.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanIcon.h"
#include "ui/recording/RecordingWindowFonts.h"
#include "ui/recording/RecordingWindowWidgets.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace rezuror {

namespace {

namespace Palette = MeetingWindowPalette;
using RecordingWindowWidgets::label;

// Shared by the header, the empty state and the rows, so that their left and right edges line up.
constexpr int paneInset = 26;
// How long after a scroll request a growing list is still scrolled to the requested row.
constexpr qint64 pendingScrollWindowMs = 600;

// The "Follow live" switch: a track with a round knob, on to the right in the accent colour.
class ToggleSwitch final : public QAbstractButton {
public:
    explicit ToggleSwitch(QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        // Without this a click would neither change the state nor emit toggled, which drives
        // setFollowsTranscript().
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(sizeHint());
    }
    // The constructor calls this virtual; that is sound because the class is final and no override
    // can be missed.
    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // At 38 by 22 the track is 36 by 20, starting at (1, 1), and the knob is 16 wide. Off puts
        // the knob at x = 1 + 2 = 3, on at x = 37 - 2 - 16 = 19, which leaves a gap of 2 to the
        // track on either side.
        const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? Palette::accentBlue() : Palette::switchTrackOff());
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const double knob = track.height() - 4;
        const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    }
};

// A text on a capsule, as the count beside the title and the source badges.
QWidget* capsuleLabel(const QString& text, const QFont& font, const QColor& textColour,
                      const QColor& fill, QMargins insets, QLabel** labelOut = nullptr)
{
    // Created without a parent: it becomes the child of the widget whose layout it ends up in, so
    // a caller has to place it in one.
    auto* capsule = new RoundedSurface(-1, fill, Qt::transparent, 0);
    auto* layout = new QHBoxLayout(capsule);
    layout->setContentsMargins(insets);
    QLabel* inner = label(text, font, textColour, capsule);
    layout->addWidget(inner);
    // Keeps the capsule at its size hint, so that a wider row does not stretch it around the text.
    capsule->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // For callers that change the text later, as the pane does with its count.
    if (labelOut)
        *labelOut = inner;
    return capsule;
}

// Wraps plain text in HTML, because QLabel has no line-spacing setting of its own. The result
// needs a label in rich text format.
QString lineSpacedHTML(const QString& text, const QFont& font, int extraSpacing,
                       bool centred = false)
{
    const int lineHeight = QFontMetrics(font).lineSpacing() + extraSpacing;
    // Escaping has to come before the line breaks, or the inserted tags would be escaped too:
    // "a<b", a newline and "c" become "a&lt;b<br>c". The text is also the last argument filled in
    // below, so a "%1" inside it is not taken for a placeholder.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<div style=\"line-height:%1px\" align=\"%2\">%3</div>")
        .arg(lineHeight)
        .arg(QLatin1String(centred ? "center" : "left"))
        .arg(escaped);
}

// The first `count` user-perceived characters of `text` (all of it when shorter).
QString leadingCharacters(const QString& text, int count, bool* cut)
{
    // Counts graphemes rather than UTF-16 units, so an emoji or a letter with a combining accent
    // is not split. `count` must be above 0 and `cut` must not be null.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (boundaries.toNextBoundary() != -1) {
        // The finder starts at position 0, so each boundary it reports ends one character. With a
        // count of 18, a text of exactly 18 characters ends at its own size and is not cut; one of
        // 19 is.
        if (++seen == count) {
            *cut = boundaries.position() < text.size();
            return text.left(boundaries.position());
        }
    }
    *cut = false;
    return text;
}

} // namespace

// One transcript row: the offset in a fixed column, then the speaker line over the text.
class MeetingTranscriptPane::Row final : public QWidget {
public:
    explicit Row(QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(18);
        row->setAlignment(Qt::AlignTop);
        offset_ = label(QString(), RecordingWindowFonts::monospaced(14, QFont::Bold),
                        Palette::textTertiary(), this);
        // A fixed width makes the texts of all rows start at the same x, however long the offset
        // is.
        offset_->setFixedWidth(52);
        offset_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(offset_, 0, Qt::AlignTop);

        auto* column = new QVBoxLayout;
        column->setSpacing(6);
        auto* speakerLine = new QHBoxLayout;
        speakerLine->setSpacing(8);
        speaker_ = label(QString(), RecordingWindowFonts::system(15, QFont::Bold),
                         Palette::textPrimary(), this);
        speakerLine->addWidget(speaker_, 0, Qt::AlignVCenter);
        const QFont badgeFont = RecordingWindowFonts::system(11, QFont::Bold);
        microphoneBadge_ =
            capsuleLabel(QStringLiteral("MIC"), badgeFont, Palette::microphoneBadgeText(),
                         Palette::microphoneBadgeFill(), QMargins(8, 2, 8, 2));
        systemBadge_ = capsuleLabel(QStringLiteral("SYSTEM"), badgeFont, Palette::systemBadgeText(),
                                    Palette::systemBadgeFill(), QMargins(8, 2, 8, 2));
        speakerLine->addWidget(microphoneBadge_, 0, Qt::AlignVCenter);
        speakerLine->addWidget(systemBadge_, 0, Qt::AlignVCenter);
        speakerLine->addStretch(1);
        column->addLayout(speakerLine);
        text_ = new QLabel(this);
        // Kept as a member because display() derives the line height from it.
        textFont_ = RecordingWindowFonts::system(17);
        text_->setFont(textFont_);
        text_->setTextFormat(Qt::RichText);
        // Wrapping makes the row's height depend on its width, which is why rows can still change
        // height after they are added.
        text_->setWordWrap(true);
        text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text_->setCursor(Qt::IBeamCursor);
        QPalette textPalette = text_->palette();
        textPalette.setColor(QPalette::WindowText, Palette::textPrimary());
        text_->setPalette(textPalette);
        text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        column->addWidget(text_);
        row->addLayout(column, 1);
    }

    void display(const TranscriptSegment& segment)
    {
        // An unchanged segment leaves the labels alone: setting the text again would drop a
        // selection the user has made in it and cause a new layout.
        if (shown_ && *shown_ == segment)
            return;
        shown_ = segment;
        offset_->setText(formattedOffset(segment.offsetSeconds));
        speaker_->setText(speakerLabel(segment));
        microphoneBadge_->setVisible(segment.source == TranscriptAudioSource::microphone);
        systemBadge_->setVisible(segment.source == TranscriptAudioSource::system);
        text_->setText(lineSpacedHTML(segment.text, textFont_, 3));
        // Built from the plain segment text, since the text label holds HTML.
        setAccessibleName(speaker_->text() + QStringLiteral(" ") + offset_->text() +
                          QStringLiteral(": ") + segment.text);
    }

private:
    std::optional<TranscriptSegment> shown_;
    QLabel* offset_ = nullptr;
    QLabel* speaker_ = nullptr;
    QWidget* microphoneBadge_ = nullptr;
    QWidget* systemBadge_ = nullptr;
    QLabel* text_ = nullptr;
    QFont textFont_;
};

// Only builds the widgets and asks for no segments. Until the first render() the pane shows the
// empty page with blank texts and a count of 0.
MeetingTranscriptPane::MeetingTranscriptPane(SegmentsSource segments, bool reduceMotion,
                                             QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)), reduceMotion_(reduceMotion)
{
    // A plain child widget paints its Window colour only with this set; otherwise the parent shows
    // through.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Palette::background());
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(paneInset, 24, paneInset, 18);
    header->setSpacing(12);
    header->addWidget(label(QStringLiteral("Transcript"),
                            RecordingWindowFonts::system(17, QFont::Bold), Palette::textPrimary(),
                            this),
                      0, Qt::AlignVCenter);
    header->addWidget(capsuleLabel(QStringLiteral("0"),
                                   RecordingWindowFonts::system(13, QFont::Bold),
                                   Palette::textTertiary(), Palette::countCapsuleFill(),
                                   QMargins(9, 2, 9, 2), &count_),
                      0, Qt::AlignVCenter);

    // The source filter: one segment per filter, in their order, 180 wide in all.
    auto* segmented = new QWidget(this);
    segmented->setAccessibleName(QStringLiteral("Transcript source"));
    segmented->setFixedWidth(180);
    auto* segmentRow = new QHBoxLayout(segmented);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    auto* group = new QButtonGroup(segmented);
    group->setExclusive(true);
    for (const MeetingTranscriptSourceFilter filter : allMeetingTranscriptSourceFilters) {
        auto* button = new QPushButton(toRawValue(filter), segmented);
        button->setCheckable(true);
        button->setChecked(filter == selectedTranscriptFilter_);
        button->setFont(RecordingWindowFonts::system(12, QFont::DemiBold));
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const bool first = filter == allMeetingTranscriptSourceFilters.front();
        const bool last = filter == allMeetingTranscriptSourceFilters.back();
        // Only the outer ends are rounded: the first button gets %1 = 6, the last gets %2 = 6, and
        // the others stay square. Each button after the first drops its left border, so that
        // neighbours share one line instead of drawing two.
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %4; color: %5; border: 1px solid %6; "
                           "padding: 3px 0;"
                           " border-top-left-radius: %1px; border-bottom-left-radius: %1px;"
                           " border-top-right-radius: %2px; border-bottom-right-radius: %2px; %3 }"
                           "QPushButton:checked { background: %7; color: %5; border-color: %8; }")
                .arg(first ? 6 : 0)
                .arg(last ? 6 : 0)
                .arg(first ? QString() : QStringLiteral("border-left: none;"),
                     Palette::segmentFill().name(), Palette::textPrimary().name(),
                     Palette::segmentEdge().name(), Palette::segmentRaised().name(),
                     Palette::segmentRaisedEdge().name()));
        group->addButton(button);
        segmentRow->addWidget(button);
        // Pushed in the order of allMeetingTranscriptSourceFilters; setSelectedTranscriptFilter()
        // pairs the two lists by index.
        filterButtons_.push_back(button);
        // Uses clicked, not toggled, so that setChecked() calls from the setter do not lead back
        // into it.
        connect(button, &QPushButton::clicked, this,
                [this, filter] { setSelectedTranscriptFilter(filter); });
    }
    header->addWidget(segmented, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(label(QStringLiteral("Follow live"),
                            RecordingWindowFonts::system(14, QFont::Bold), Palette::textSecondary(),
                            this),
                      0, Qt::AlignVCenter);
    followSwitch_ = new ToggleSwitch(this);
    followSwitch_->setAccessibleName(QStringLiteral("Follow live"));
    // Set before connecting, so that the starting state does not run the setter while the jump
    // button and the scroll area do not exist yet.
    followSwitch_->setChecked(followsTranscript_);
    connect(followSwitch_, &QAbstractButton::toggled, this,
            &MeetingTranscriptPane::setFollowsTranscript);
    header->addWidget(followSwitch_, 0, Qt::AlignVCenter);
    jumpToLatest_ = new QPushButton(QStringLiteral("Jump to latest"), this);
    jumpToLatest_->setFont(RecordingWindowFonts::system(12));
    jumpToLatest_->setCursor(Qt::PointingHandCursor);
    jumpToLatest_->hide();
    connect(jumpToLatest_, &QPushButton::clicked, this, &MeetingTranscriptPane::jumpToLatest);
    header->addWidget(jumpToLatest_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    body_ = new QStackedWidget(this);
    column->addWidget(body_, 1);

    // The empty state: a tile with the microphone over the summary's two texts, in the
    // middle of the pane; the message takes the pane's width and wraps only when it must.
    emptyState_ = new QWidget(body_);
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setContentsMargins(paneInset, 0, paneInset, 0);
    empty->setSpacing(16);
    empty->addStretch(1);
    auto* tile =
        new RoundedSurface(13, Palette::emptyStateTileFill(), Qt::transparent, 0, emptyState_);
    tile->setFixedSize(52, 52);
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(RecordingWindowWidgets::icon(ZanIconName::mic, 22,
                                                       QStringLiteral("audio-input-microphone"),
                                                       Palette::textTertiary(), tile),
                          0, Qt::AlignCenter);
    empty->addWidget(tile, 0, Qt::AlignHCenter);
    emptyTitle_ = label(QString(), RecordingWindowFonts::system(16, QFont::Bold),
                        Palette::textSecondary(), emptyState_);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyTitle_);
    emptyMessage_ = new QLabel(emptyState_);
    emptyMessage_->setFont(RecordingWindowFonts::system(14, QFont::Medium));
    emptyMessage_->setTextFormat(Qt::RichText);
    emptyMessage_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    emptyMessage_->setWordWrap(true);
    QPalette messagePalette = emptyMessage_->palette();
    messagePalette.setColor(QPalette::WindowText, Palette::textTertiary());
    emptyMessage_->setPalette(messagePalette);
    empty->addWidget(emptyMessage_);
    empty->addStretch(1);
    body_->addWidget(emptyState_);

    // The rows, in a vertical list that takes the full width.
    scrollArea_ = new QScrollArea(body_);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width, so the texts wrap to the pane and no
    // horizontal bar is needed.
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    rowsLayout_ = new QVBoxLayout(content);
    rowsLayout_->setContentsMargins(paneInset, 0, paneInset, paneInset);
    rowsLayout_->setSpacing(20);
    // Takes up spare height, so a short list stays at the top instead of spreading out. syncRows()
    // inserts the rows in front of it.
    rowsLayout_->addStretch(1);
    scrollArea_->setWidget(content);
    RecordingWindowWidgets::paintScrollAreaWith(scrollArea_, Palette::background());
    body_->addWidget(scrollArea_);
    connect(scrollArea_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        // The range changes when rows get their real heights. A change 200 ms after the request
        // still moves the list to the target; one after 700 ms leaves it where the user has it.
        if (pendingScrollTarget_ && pendingScrollAge_.elapsed() < pendingScrollWindowMs)
            applyPendingScroll(false);
    });
}

MeetingTranscriptPane::~MeetingTranscriptPane()
{
    // The list's children go after this object's members: nothing they signal may reach
    // the rows any more.
    scrollArea_->verticalScrollBar()->disconnect(this);
    // The animation is a child of this pane and would otherwise last until the children are
    // deleted, after the members are gone.
    if (scrollAnimation_)
        scrollAnimation_->stop();
    pendingScrollTarget_.reset();
}

void MeetingTranscriptPane::render()
{
    // Used when no source was given. As it has the same type as the source's result, the
    // conditional below yields a reference and copies no segments.
    static const std::vector<TranscriptSegment> none;
    const auto summary = displaySummary(selectedTranscriptFilter_, segments_ ? segments_() : none);
    // Read before the summary replaces it, since the check at the end compares old and new.
    const std::optional<QUuid> previousLatest = latestDisplayedSegmentID_;
    applyDisplaySummary(summary);
    latestDisplayedSegmentID_ = summary.latestDisplayedSegmentID;
    // Has to follow the assignment above, because the button's visibility depends on the new
    // latest id.
    refreshJumpButton();
    if (!hasRendered_) {
        hasRendered_ = true;
        return;
    }
    // Compares ids, so a text that changes under the same id does not scroll. A filter change can:
    // if B was the newest shown and the filter leaves A as the newest, the list moves to A.
    if (latestDisplayedSegmentID_ != previousLatest && followsTranscript_)
        scrollToNewest();
}

void MeetingTranscriptPane::applyDisplaySummary(
    const MeetingTranscriptSourceFilterDisplaySummary& summary)
{
    count_->setText(QString::number(summary.displayedCount));
    emptyTitle_->setText(summary.emptyStateTitle);
    emptyMessage_->setText(
        lineSpacedHTML(summary.emptyStateMessage, emptyMessage_->font(), 5, true));
    // Runs for an empty list too, so that rows left from an earlier filter are retired.
    syncRows(summary.displayedSegments);
    body_->setCurrentWidget(summary.displayedSegments.empty() ? emptyState_
                                                              : static_cast<QWidget*>(scrollArea_));
}

// Matches the shown rows to `segments` by id. Rows still needed move from rowsByID_ to `kept`, and
// what stays behind is retired. With A, B, C shown and B, C, D wanted, B and C are taken over, D
// is made and A is left to retire.
void MeetingTranscriptPane::syncRows(const std::vector<TranscriptSegment>& segments)
{
    QHash<QUuid, Row*> kept;
    std::vector<Row*> ordered;
    ordered.reserve(segments.size());
    QWidget* content = scrollArea_->widget();
    for (const TranscriptSegment& segment : segments) {
        // Yields null for an id without a row. Taking the row out means that each id is expected
        // once in `segments`.
        Row* row = rowsByID_.take(segment.id);
        if (!row)
            row = new Row(content);
        row->display(segment);
        kept.insert(segment.id, row);
        ordered.push_back(row);
    }
    for (Row* gone : std::as_const(rowsByID_))
        retireWidget(gone);
    // Compares the row pointers in order, so a render that only changes texts leaves the list's
    // layout order untouched.
    if (ordered != rows_) {
        // Re-insert in the new order before the closing stretch; rows that stayed keep their
        // widgets and only change places.
        for (Row* row : ordered)
            rowsLayout_->removeWidget(row);
        for (std::size_t index = 0; index < ordered.size(); ++index)
            rowsLayout_->insertWidget(static_cast<int>(index), ordered[index]);
    }
    // A child added to a visible parent starts hidden, and layouts skip hidden widgets. Showing
    // rows here lets scrollToNewest() measure them in the same turn.
    for (Row* row : ordered)
        row->setVisible(true);
    // rows_ holds the order and rowsByID_ the lookup for the same rows, so both are replaced
    // together.
    rows_ = std::move(ordered);
    rowsByID_ = std::move(kept);
}

void MeetingTranscriptPane::setSelectedTranscriptFilter(MeetingTranscriptSourceFilter filter)
{
    // The exclusive group ignores unchecking its checked button, but checking the chosen one
    // releases the other, so the order of these calls does not matter. This runs for an unchanged
    // filter as well, which keeps the buttons in step.
    for (std::size_t index = 0; index < filterButtons_.size(); ++index)
        filterButtons_[index]->setChecked(allMeetingTranscriptSourceFilters[index] == filter);
    if (filter == selectedTranscriptFilter_)
        return;
    selectedTranscriptFilter_ = filter;
    render();
}

void MeetingTranscriptPane::setFollowsTranscript(bool follows)
{
    if (followSwitch_->isChecked() != follows)
        followSwitch_->setChecked(follows); // comes back here through the switch's signal
    // When code calls the setter, the nested call from the switch's signal has already done the
    // work, and the outer call stops here. After a user's click the switch already agrees, and the
    // one call goes on.
    if (follows == followsTranscript_)
        return;
    followsTranscript_ = follows;
    refreshJumpButton();
    if (follows) {
        // Catches up at once instead of waiting for the next segment.
        scrollToNewest();
    } else {
        // A list no longer following stays where it is, even while rows still settle.
        pendingScrollTarget_.reset();
        if (scrollAnimation_)
            scrollAnimation_->stop();
    }
}

void MeetingTranscriptPane::jumpToLatest()
{
    // Counts each request, even one that finds no row to scroll to.
    ++transcriptJumpToken_;
    scrollToNewest();
}

void MeetingTranscriptPane::refreshJumpButton()
{
    jumpToLatest_->setVisible(!followsTranscript_ && latestDisplayedSegmentID_.has_value());
}

void MeetingTranscriptPane::scrollToNewest()
{
    if (!latestDisplayedSegmentID_)
        return;
    // Stores the id, not the row, so that a row retired in the meantime is simply not found
    // instead of leaving a dangling pointer.
    pendingScrollTarget_ = latestDisplayedSegmentID_;
    // Restarts the time window, so a newer request gets its full span.
    pendingScrollAge_.start();
    // The new rows' sizes are laid out first, so that the target's place is known.
    QCoreApplication::sendPostedEvents(scrollArea_->widget(), QEvent::LayoutRequest);
    scrollArea_->widget()->layout()->activate();
    applyPendingScroll(!reduceMotion_);
    // What is still laid out after this turn of the event loop moves the list again.
    QTimer::singleShot(0, this, [this] {
        // Checked again because following may have been turned off since, which clears the target.
        if (pendingScrollTarget_ && pendingScrollAge_.elapsed() < pendingScrollWindowMs)
            applyPendingScroll(false);
    });
}

void MeetingTranscriptPane::applyPendingScroll(bool animated)
{
    // The row may be gone after a filter change; then the list stays put. The target is not
    // cleared after a scroll either, as later layout may need it again; the callers' time check
    // ends its use.
    Row* row = pendingScrollTarget_ ? rowsByID_.value(*pendingScrollTarget_) : nullptr;
    if (!row)
        return;
    QScrollBar* bar = scrollArea_->verticalScrollBar();
    // The row's bottom edge at the bottom edge of the visible area.
    const int rowBottom = row->geometry().bottom() + 1;
    // QRect::bottom() is the last pixel inside, hence the 1 added above. A row ending at 1200 in a
    // viewport of 500 gives 700. In a short list, a row ending at 300 gives -200, which is clamped
    // to the bar's minimum.
    const int target =
        std::clamp(rowBottom - scrollArea_->viewport()->height(), bar->minimum(), bar->maximum());
    // A running animation would overwrite the new value on its next step.
    if (scrollAnimation_)
        scrollAnimation_->stop();
    if (!animated || bar->value() == target) {
        bar->setValue(target);
        return;
    }
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    // Held in a QPointer, which turns null when the animation deletes itself on stopping, so the
    // checks before stop() never see a dead object.
    scrollAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget* MeetingTranscriptPane::rowFor(const QUuid& segmentID) const
{
    // Null when the segment is not shown. The pane keeps the row, and a later render may retire
    // it.
    return rowsByID_.value(segmentID);
}

std::vector<QUuid> MeetingTranscriptPane::shownRowIDs() const
{
    std::vector<QUuid> ids;
    for (auto it = rowsByID_.cbegin(); it != rowsByID_.cend(); ++it)
        ids.push_back(it.key());
    // QHash iterates in no useful order, so the ids are sorted by where their rows stand in rows_,
    // from top to bottom.
    std::sort(ids.begin(), ids.end(), [this](const QUuid& a, const QUuid& b) {
        return std::find(rows_.begin(), rows_.end(), rowsByID_.value(a)) <
               std::find(rows_.begin(), rows_.end(), rowsByID_.value(b));
    });
    return ids;
}

bool MeetingTranscriptPane::isEmptyStateShown() const
{
    return body_->currentWidget() == emptyState_;
}

QString MeetingTranscriptPane::emptyStateTitle() const
{
    return emptyTitle_->text();
}

QString MeetingTranscriptPane::emptyStateMessage() const
{
    // Undoes lineSpacedHTML(): the label holds HTML, and this gives back the text with its escapes
    // and line breaks resolved.
    return QTextDocumentFragment::fromHtml(emptyMessage_->text()).toPlainText();
}

QString MeetingTranscriptPane::displayedCountText() const
{
    return count_->text();
}

bool MeetingTranscriptPane::isJumpToLatestShown() const
{
    // isHidden() reflects the button's own state; isVisible() would also be false while the window
    // itself is not shown.
    return !jumpToLatest_->isHidden();
}

QString MeetingTranscriptPane::formattedOffset(double offsetSeconds)
{
    // NaN, infinity and negative values become 0. The cap of 9.0e15 keeps the cast within qint64
    // and below 2^53, where doubles still hold whole numbers exactly. Fractions are dropped, so
    // 754.9 counts as 754 and shows as "12:34".
    const qint64 whole = std::isfinite(offsetSeconds) && offsetSeconds > 0
                             ? static_cast<qint64>(std::floor(std::min(offsetSeconds, 9.0e15)))
                             : 0;
    if (whole < 3600)
        return QString::asprintf("%d:%02d", static_cast<int>(whole / 60),
                                 static_cast<int>(whole % 60));
    // 3725 gives "1:02:05". At the cap the hours reach 2.5e12, too many for an int, hence long
    // long.
    return QString::asprintf("%lld:%02d:%02d", static_cast<long long>(whole / 3600),
                             static_cast<int>((whole % 3600) / 60), static_cast<int>(whole % 60));
}

QString MeetingTranscriptPane::speakerLabel(const TranscriptSegment& segment)
{
    // Decided by the source alone; a speaker id on a microphone segment is ignored.
    if (segment.source == TranscriptAudioSource::microphone)
        return QStringLiteral("You");
    // A missing id and one of only spaces are treated alike.
    const QString id = segment.speakerID.value_or(QString()).trimmed();
    if (id.isEmpty())
        return SpeakerLabels::unknownSpeaker;
    const QString lower = id.toLower();
    const QString prefix = QStringLiteral("speaker_");
    if (lower.startsWith(prefix)) {
        bool isNumber = false;
        // The prefix is matched in lower case and the number read from the rest, so "Speaker_02"
        // becomes "Speaker 2". "speaker_0" and "speaker_x" fail the test below and fall through to
        // be shown as they are.
        const qlonglong number = id.mid(prefix.size()).toLongLong(&isNumber, 10);
        if (isNumber && number > 0)
            return QStringLiteral("Speaker ") + QString::number(number);
    }
    if (lower == QStringLiteral("unknown_system"))
        return SpeakerLabels::unknownSpeaker;
    bool cut = false;
    const QString leading = leadingCharacters(id, 18, &cut);
    // The dots come on top of the 18 characters, so a cut id shows up to 21. The id keeps its own
    // letter case.
    return cut ? leading + QStringLiteral("...") : id;
}

} // namespace rezuror
